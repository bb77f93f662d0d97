/*
 * Supplies one fixed release for every note.
 */
#include "model/SamePitchOverlaps.h"

void trimSamePitchOverlaps (NoteList& notes, int division)
{
    // 480 gives 12 ticks; below 80 gives 1.
    const int64_t release = std::max (1, division / 40);
    trimSamePitchOverlapsBy (notes, [release] (int32_t) { return release; });
}
