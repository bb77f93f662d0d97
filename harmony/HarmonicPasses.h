#pragma once

#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "harmony/HarmonicSlot.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// Textbook progressions for four-slot melodic formulas (classical styles).
void applyHarmonicPatterns (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq,
                            int32_t meterDen, const std::vector<bool>& closing);
// Chords of the sixth under a stepwise descent (styles 0 and 13).
void planParallelSixths (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq, int32_t meterDen);
// Held bars split, arpeggiated two-slot bars merged (families 0 and 1).
void adjustHarmonicRhythm (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq,
                           int32_t meterDen);
// Copies a unit's chords, diatonically transposed, when the melody repeats it a step away.
void continueSequences (ChordList& chords, const HarmonicSlotList& slots, const std::vector<Section>& sections,
                        const NoteList& notes, int32_t style, int32_t ppq, int32_t meterDen);

// Fixes a slot to the scale's triad on degree index `degree` with the bass on `bassDegree`.
void setDiatonicChord (HarmonicSlot& slot, int32_t degree, int32_t bassDegree);
