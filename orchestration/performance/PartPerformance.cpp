/*
 * Prepares a part for performance and puts its notes back in order afterwards. Between the two
 * calls, index i means the same note in the notes and in the reference copy. sortPerformedNotes
 * ends that: from then on writtenStarts is the list that matches the notes.
 */
#include "orchestration/performance/PartPerformance.h"

#include "orchestration/performance/PerformanceContext.h"
#include "orchestration/performance/PerformanceRandom.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>

PartPerformance preparePart (NoteList& notes, int part, int32_t setting, int32_t ppq)
{
    PartPerformance p;
    p.part = part;
    p.performance = performanceClass (part);
    p.lead = isLeadPart (part);
    p.setting = setting;
    p.ppq = ppq;
    // Sorting comes before the copy, since the shared indices and the binary searches below rely
    // on start order.
    sortByStart (notes);
    p.reference = notes;

    const auto n = p.reference.size();
    std::vector<int64_t> starts (n);
    for (size_t i = 0; i < n; ++i)
        starts[i] = p.reference[i].start;
    const int64_t near = ppq / 16;
    p.nextOnset.resize (n);
    p.previousOnset.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        // With starts 0, 10 and 480 at 480 ppq, the first two notes both look on to index 2, and
        // the last looks back to index 1.
        const auto after = std::upper_bound (starts.begin(), starts.end(), starts[i] + near) - starts.begin();
        p.nextOnset[i] = after < (int64_t) n ? (int32_t) after : -1;
        const auto before = std::lower_bound (starts.begin(), starts.end(), starts[i] - near) - starts.begin();
        p.previousOnset[i] = (int32_t) before - 1;
    }
    p.onsetOffsetMs.assign (n, 0);
    p.timing.seed (partTimingSeed (part));
    return p;
}

void sortPerformedNotes (PartPerformance& p, NoteList& notes)
{
    std::vector<size_t> order (notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(),
                      [&notes] (size_t a, size_t b) { return notes[a].start < notes[b].start; });
    NoteList sorted;
    sorted.reserve (notes.size());
    p.writtenStarts.clear();
    p.writtenStarts.reserve (notes.size());
    for (const auto i : order)
    {
        sorted.push_back (notes[i]);
        p.writtenStarts.push_back (p.reference[i].start);
    }
    notes.swap (sorted);
}
