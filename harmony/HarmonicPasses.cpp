#include "harmony/HarmonicPasses.h"

#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"

void setDiatonicChord (HarmonicSlot& slot, int32_t degree, int32_t bassDegree)
{
    const auto iv = scaleIntervals (slot.scale);
    if (iv.size() != 7)
        return;
    const auto at = [&] (int32_t d) { return iv[(size_t) (((d % 7) + 7) % 7)]; };
    const int32_t root = pc12 (slot.key + at (degree));
    const int32_t third = pc12 (slot.key + at (degree + 2));
    forceSlotChord (slot, root, pc12 (third - root) == 3);
    slot.patternFixed = true;
    slot.bass = pc12 (slot.key + at (bassDegree));
}

// The passes are written separately; until then they leave the slots as they are.
void applyHarmonicPatterns (HarmonicSlotList&, const NoteList&, int32_t, int32_t, int32_t, const std::vector<bool>&) {}
void planParallelSixths (HarmonicSlotList&, const NoteList&, int32_t, int32_t, int32_t) {}
void adjustHarmonicRhythm (HarmonicSlotList&, const NoteList&, int32_t, int32_t, int32_t) {}
void continueSequences (ChordList&, const HarmonicSlotList&, const std::vector<Section>&, const NoteList&, int32_t,
                        int32_t, int32_t)
{
}
