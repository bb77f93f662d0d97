/*
 * Gathers the start ticks and sorts them first, because std::unique removes only neighbouring
 * duplicates: 480, 0, 480 becomes 0, 480.
 */
#include "model/NoteOnsets.h"

#include <algorithm>

std::vector<int32_t> noteOnsets (const NoteList& notes)
{
    std::vector<int32_t> onsets;
    onsets.reserve (notes.size());
    for (const auto& n : notes)
        onsets.push_back (n.start);
    std::sort (onsets.begin(), onsets.end());
    onsets.erase (std::unique (onsets.begin(), onsets.end()), onsets.end());
    return onsets;
}
