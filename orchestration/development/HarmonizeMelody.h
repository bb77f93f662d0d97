#pragma once

#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Melody.h"

#include <cstdint>

// The chord list of the whole piece: blues changes for a "Blues" form, the
// lattice search otherwise, the rule-based chooser when that gives nothing.
ChordList harmonizeMelody (const Melody& melody, int32_t style, int32_t key, const FormPlan& plan);
