#pragma once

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
