#include "orchestration/pipeline/GuideOverlaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace
{
int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

bool overlaps (const Note& a, const Note& b)
{
    return (int64_t) a.start < endOf (b) && (int64_t) b.start < endOf (a);
}

// Indices of the notes in start order, ties in list order.
std::vector<size_t> startOrder (const NoteList& notes)
{
    std::vector<size_t> order (notes.size());
    std::iota (order.begin(), order.end(), size_t{ 0 });
    std::stable_sort (order.begin(), order.end(),
                      [&notes] (size_t a, size_t b) { return notes[a].start < notes[b].start; });
    return order;
}
} // namespace

std::vector<int> firstCloseGuideNotes (const NoteList& part, const NoteList& guide, int within)
{
    std::vector<int> found (part.size(), -1);
    if (guide.empty())
        return found;
    const auto guideOrder = startOrder (guide);
    // Guide notes begun before the current part note's start that may still
    // sound: what a held note leaves there is at most the polyphony.
    std::vector<size_t> sounding;
    size_t next = 0;
    for (const size_t i : startOrder (part))
    {
        const Note& n = part[i];
        for (; next < guideOrder.size() && guide[guideOrder[next]].start < n.start; ++next)
            sounding.push_back (guideOrder[next]);
        // Later part notes start no earlier, so a guide note ended here is done.
        sounding.erase (std::remove_if (sounding.begin(), sounding.end(),
                                        [&] (size_t g) { return endOf (guide[g]) <= (int64_t) n.start; }),
                        sounding.end());
        size_t best = guide.size();
        const auto consider = [&] (size_t g)
        {
            if (g < best && overlaps (n, guide[g]) && std::abs ((int64_t) n.pitch - guide[g].pitch) <= within)
                best = g;
        };
        for (const size_t g : sounding)
            consider (g);
        for (size_t k = next; k < guideOrder.size() && (int64_t) guide[guideOrder[k]].start < endOf (n); ++k)
            consider (guideOrder[k]);
        if (best < guide.size())
            found[i] = (int) best;
    }
    return found;
}

std::vector<char> overlapsAnyGuideNote (const NoteList& part, const NoteList& guide)
{
    std::vector<char> found (part.size(), 0);
    if (guide.empty())
        return found;
    // Guide in start order with the latest end of every prefix: a part note
    // meets the guide when some guide note starting before its end ends
    // after its start.
    const auto order = startOrder (guide);
    std::vector<int64_t> starts (order.size()), latestEnd (order.size());
    int64_t latest = INT64_MIN;
    for (size_t k = 0; k < order.size(); ++k)
    {
        starts[k] = guide[order[k]].start;
        latest = std::max (latest, endOf (guide[order[k]]));
        latestEnd[k] = latest;
    }
    for (size_t i = 0; i < part.size(); ++i)
    {
        const Note& n = part[i];
        const auto before = (size_t) (std::lower_bound (starts.begin(), starts.end(), endOf (n)) - starts.begin());
        found[i] = before > 0 && latestEnd[before - 1] > (int64_t) n.start ? 1 : 0;
    }
    return found;
}
