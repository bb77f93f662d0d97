/*
 * Derives short, quieter notes from the long notes of a part. A sorted copy of the input is
 * grouped into onsets of equal start, fast runs of onsets are marked, and a last pass decides for
 * each onset whether its long notes are doubled. Short notes are not doubled, but they still
 * affect the decisions about their neighbours.
 */
#include "export/LayerNotes.h"

#include "export/ExportTiming.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Onset
{
    int32_t start = 0;
    // Half-open range of the onset's notes in the sorted list; it holds only while that list keeps
    // its order.
    size_t first = 0, end = 0;
    int32_t loudest = 0;
    int32_t highest = 0;
    bool anyLong = false;
    bool allShort = true;
};

bool isShortCode (int code)
{
    return code == 2 || code == 7;
}

int atLeastOne (int64_t value)
{
    // Keeps lengths and velocities from reaching 0: velocity 1 times 0.2 would round to 0 and
    // becomes 1.
    return (int) std::clamp<int64_t> (value, 1, INT32_MAX);
}

int scaledVelocity (int velocity, double factor)
{
    return atLeastOne (std::llround (factor * velocity));
}
} // namespace

NoteList buildLayerNotes (const NoteList& input, const ExportSettings& s)
{
    NoteList notes = input;
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });

    std::vector<Onset> onsets;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (onsets.empty() || onsets.back().start != n.start)
            onsets.push_back ({ n.start, i, i, n.velocity, n.pitch, false, true });
        auto& o = onsets.back();
        o.end = i + 1;
        o.loudest = std::max (o.loudest, n.velocity);
        o.highest = std::max (o.highest, n.pitch);
        const bool shortNote = isShortCode (n.articulation);
        o.anyLong = o.anyLong || !shortNote;
        o.allShort = o.allShort && shortNote;
    }
    const auto gapAfter = [&] (size_t g) { return (int64_t) onsets[g + 1].start - onsets[g].start; };

    std::vector<bool> inRun (onsets.size(), false);
    // A run joins onsets that each have a long note and lie at most 0.2 s apart. It counts from
    // four onsets, that is three gaps.
    for (size_t b = 0; b < onsets.size();)
    {
        size_t last = b;
        while (last + 1 < onsets.size() && onsets[last].anyLong && onsets[last + 1].anyLong &&
               exportTicksToSeconds (s, gapAfter (last), onsets[last].start) <= 0.2)
            ++last;
        if (last - b + 1 >= 4)
            std::fill (inRun.begin() + (long) b, inRun.begin() + (long) last + 1, true);
        b = last + 1;
    }

    NoteList layer;
    const int halfBeat = exportDivision (s) / 2;
    bool anyEnd = false;
    int64_t latestEnd = 0;
    for (size_t g = 0; g < onsets.size(); ++g)
    {
        const auto& o = onsets[g];
        // An entry needs half a beat of silence after everything before it. With a division of 480
        // and a latest end of 1920, a start at 2160 qualifies and 2159 does not.
        const bool entry = !anyEnd || (int64_t) o.start >= latestEnd + halfBeat;
        const bool accent = g > 0 && (o.loudest >= onsets[g - 1].loudest + 12 || o.loudest >= 112);
        const bool leap = g > 0 && std::abs (o.highest - onsets[g - 1].highest) >= 7;
        const bool afterShort = g > 0 && onsets[g - 1].allShort;
        for (size_t i = o.first; i < o.end; ++i)
        {
            const auto& n = notes[i];
            if (isShortCode (n.articulation))
                continue;
            const int64_t shortTicks = exportSecondsToTicks (s, 0.12, n.start);
            Note out = n;
            out.articulation = 2;
            if (inRun[g])
            {
                const int64_t span = g + 1 < onsets.size() ? gapAfter (g) : n.length;
                // In a run the note also stops at 60% of the gap to the next onset: a gap of 121
                // ticks allows 72.
                const auto fraction = (int64_t) std::floor (0.6 * (double) span);
                out.length = atLeastOne (std::min ({ (int64_t) n.length, fraction, shortTicks }));
                out.velocity = scaledVelocity (n.velocity, 0.75);
            }
            else if ((entry || accent || leap || afterShort) && exportTicksToSeconds (s, n.length, n.start) >= 0.3)
            {
                out.length = atLeastOne (std::min (shortTicks, (int64_t) n.length));
                out.velocity = scaledVelocity (n.velocity, 0.8);
            }
            else
                continue;
            layer.push_back (out);
        }
        // Done after the decision, so an onset is not measured against its own end. Short notes
        // count here too.
        for (size_t i = o.first; i < o.end; ++i)
        {
            latestEnd = anyEnd ? std::max (latestEnd, (int64_t) notes[i].start + notes[i].length)
                               : (int64_t) notes[i].start + notes[i].length;
            anyEnd = true;
        }
    }
    return layer;
}
