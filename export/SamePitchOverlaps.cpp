/*
 * Shortens notes that run into a later one of the same pitch, whose sound the earlier note-off
 * would otherwise cut; the list ends up sorted by start.
 */
#include "export/SamePitchOverlaps.h"

#include <algorithm>

void trimSamePitchOverlaps (NoteList& notes, int division)
{
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    const int release = std::max (1, division / 40);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        auto& a = notes[i];
        const int64_t end = (int64_t) a.start + a.length;
        for (size_t j = i + 1; j < notes.size() && notes[j].start < end; ++j)
        {
            const auto& b = notes[j];
            if (b.pitch != a.pitch || b.start <= a.start)
                continue;
            const int64_t gap = (int64_t) b.start - a.start;
            // At division 480 release is 12: a gap of 480 gives length 468, a gap of 10 gives 5.
            a.length = (int32_t) std::max<int64_t> (1, gap - std::min<int64_t> (gap / 2, release));
            break;
        }
    }
}
