/*
 * Shifts a whole group by one common octave choice, so its intervals survive, and treats notes
 * singly only where that choice still leaves them out of range.
 */
#include "orchestration/writer/NoteGroupPlacement.h"

#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

void placeNoteGroupInRange (NoteList& group, int32_t base, int32_t lowest, int32_t highest, bool drop, NoteList& out)
{
    const int32_t lo = std::min (lowest, highest);
    const int32_t hi = std::max (lowest, highest);
    const int32_t shifts[3] = { base, base - 12, base + 12 };
    int32_t best = base;
    int32_t bestOutside = -1;
    for (int32_t shift : shifts)
    {
        int32_t outside = 0;
        for (const auto& n : group)
            if (n.pitch + shift < lo || n.pitch + shift > hi)
                ++outside;
        // Only a strictly lower count replaces the choice, so base wins ties. With range 60..72,
        // base 0 and a lone pitch 59, the counts are 1, 1 and 0, and the octave up wins.
        if (bestOutside < 0 || outside < bestOutside)
        {
            bestOutside = outside;
            best = shift;
        }
    }
    for (auto n : group)
    {
        n.pitch += best;
        if (n.pitch < lo || n.pitch > hi)
        {
            if (drop)
                continue;
            n.pitch = foldIntoRange (n.pitch, lo, hi);
        }
        out.push_back (n);
    }
    group.clear();
}
