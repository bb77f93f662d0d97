#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "form/Style.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <cstdint>

// The melody-guide line of the whole piece (part 16), sorted by start tick.
NoteList developMelody (const Melody& melody, const FormPlan& plan, const BarMap& barMap, int32_t key, Style style);
