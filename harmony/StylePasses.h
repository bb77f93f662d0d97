#pragma once

#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "harmony/HarmonicSlot.h"
#include "model/Note.h"

#include <cstdint>

// The twelve idiom passes over the chords of the search, gated by style and
// by hashes of the seed or a chord's start; the last two may split chords.
void applyStylePasses (ChordList& chords, const HarmonicSlotList& slots, const FormPlan& plan, const NoteList& notes,
                       int32_t style, int32_t scale, int32_t ppq, int32_t meterDen, int32_t beatTicks);
