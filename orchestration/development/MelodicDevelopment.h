#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <cstdint>

// The melody-guide line of the whole piece: the melody and its themes laid
// over every section, each repetition varied by the section's treatment,
// restated sections re-using their source's phrases, then expansion,
// broadening and the ending. Pure: one plan always gives the same line.
// Notes are sorted by start and belong to part 16.
NoteList developMelody (const Melody& melody, const FormPlan& plan, const BarMap& barMap, int32_t key, int32_t style);

// The line both the harmoniser and the part writer take, from the plan they
// were given as it plays (final chorus lifted) and its bar map.
NoteList developedGuideLine (const Melody& melody, const FormPlan& liftedPlan, int32_t key, int32_t style);
