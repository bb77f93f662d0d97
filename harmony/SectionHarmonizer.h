#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// The chords of the whole form from the lattice search over the harmonic
// slots; empty when no slot can be laid out or a slot's scale lacks seven notes.
ChordList harmonizeSections (const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t style,
                             int32_t key, int32_t scale, int32_t ppq, int32_t meterDen,
                             const std::vector<double>& intensity, double bpm);
