#pragma once

#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "harmony/ChordCandidates.h"
#include "harmony/HarmonicSlot.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// One chord per slot from the chosen candidate of each slot.
ChordList buildChordsFromPath (const HarmonicSlotList& slots, const std::vector<CandidateList>& lists,
                               const std::vector<int32_t>& path, int32_t style, bool popular, int32_t seed,
                               const NoteList& notes, int32_t ppq, int32_t meterDen);

// The twelve idiom passes, gated by style and hashes; may split chords.
void applyStylePasses (ChordList& chords, const HarmonicSlotList& slots, const FormPlan& plan, const NoteList& notes,
                       int32_t style, int32_t scale, int32_t ppq, int32_t meterDen, int32_t beatTicks);
