// Rests for brass and winds after long stretches of playing, never on a
// section's first bar.

#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"

#include <algorithm>

namespace
{
constexpr int tuba = 7, trombones = 6;

// Both vectors have one entry per bar of the bar map, the same indexing that playingBars uses.
struct BarFlags
{
    std::vector<char> sectionStart, loud;
};

// Without markLoud the loud flags stay zero, so loud bars count as ordinary playing. The brass
// rests ask for the flags only in style 8, the wind rests in any style.
BarFlags barFlags (const RefinementState& r, bool markLoud)
{
    const size_t bars = r.w.barMap.barStarts.size();
    BarFlags flags{ std::vector<char> (bars, 0), std::vector<char> (bars, 0) };
    for (const auto& span : r.spans)
    {
        if (span.firstBar >= 0 && (size_t) span.firstBar < bars)
            flags.sectionStart[(size_t) span.firstBar] = 1;
        if (markLoud && span.level == 2)
            for (int64_t b = span.firstBar; b < (int64_t) span.firstBar + span.bars && b < (int64_t) bars; ++b)
                flags.loud[(size_t) b] = 1;
    }
    return flags;
}

// Every bar from the one holding a note's start to the one holding its last tick.
std::vector<char> playingBars (const RefinementState& r, const NoteList& notes)
{
    const size_t bars = r.w.barMap.barStarts.size();
    std::vector<char> playing (bars, 0);
    if (bars == 0)
        return playing;
    for (const auto& n : notes)
    {
        // The last sounding tick is one before the end, so a note that stops exactly on a bar line
        // does not mark the next bar. Start 0 with length 1920 gives tick 1919, still in the first
        // bar of 1920 ticks.
        const int32_t last =
            n.length < 2 ? n.start : (int32_t) std::min<int64_t> ((int64_t) n.start + n.length - 1, INT32_MAX);
        const int32_t from = std::clamp (barIndexAtTick (r.w.barMap, n.start), 0, (int32_t) bars - 1);
        const int32_t to = std::clamp (barIndexAtTick (r.w.barMap, last), 0, (int32_t) bars - 1);
        for (int32_t b = from; b <= to; ++b)
            playing[(size_t) b] = 1;
    }
    return playing;
}

void emptyBar (RefinementState& r, int part, size_t bar)
{
    const int32_t from = barStartTick (r.w.barMap, (int32_t) bar);
    clearPartWindow (r.w.parts, part, from, from + barLengthAt (r.w.barMap, (int32_t) bar));
}
} // namespace

// Counts consecutive playing bars for one part at a time and empties the bar that goes over the
// limit, then starts counting again. A silent bar, or a flagged loud one, also resets the count.
void writeBrassRests (RefinementState& r)
{
    const BarFlags flags = barFlags (r, r.w.style == 8);
    for (int part : { 4, 44, 5, 6, 7 })
    {
        if (r.part (part).empty())
            continue;
        const int longest = part == tuba ? 4 : 8;
        auto playing = playingBars (r, r.part (part));
        int run = 0;
        for (size_t bar = 0; bar < playing.size(); ++bar)
        {
            if (!playing[bar] || flags.loud[bar])
            {
                run = 0;
                continue;
            }
            // On a section's first bar the count is kept, not reset, so the rest moves to the next
            // bar if the part still plays there.
            if (++run <= longest || flags.sectionStart[bar])
                continue;
            emptyBar (r, part, bar);
            // The tuba rests with the trombones. It comes last in the part list, so its own
            // playing bars are read after these rests and its count takes them in.
            if (part == trombones)
                emptyBar (r, tuba, bar);
            playing[bar] = 0;
            run = 0;
        }
    }
}

void writeWindRests (RefinementState& r)
{
    const BarFlags flags = barFlags (r, true);
    // Shared by the four parts, so that no two of them are given their rest in the same bar. Parts
    // earlier in the list choose first.
    std::vector<char> rested (flags.loud.size(), 0);
    for (int part : { 1, 0, 3, 18 })
    {
        if (r.part (part).empty())
            continue;
        const int longest = part == 1 ? 8 : 12;
        auto playing = playingBars (r, r.part (part));
        int64_t run = 0;
        for (size_t e = 0; e < playing.size(); ++e)
        {
            if (!playing[e] || flags.loud[e])
            {
                run = 0;
                continue;
            }
            if (++run <= longest)
                continue;
            // Tries the current bar, then up to three bars back, and takes the first that neither
            // opens a section nor is another part's rest. The decrement inside the condition lets
            // the unsigned index reach bar 0 and stop. If no bar qualifies, the count stays over
            // the limit and the search runs again at the next playing bar.
            for (size_t f = e + 1; f-- > 0 && f + 3 >= e;)
            {
                if (flags.sectionStart[f] || rested[f])
                    continue;
                if (playing[f])
                {
                    emptyBar (r, part, f);
                    rested[f] = 1;
                    playing[f] = 0;
                    // Bars already played after the rest count towards the next stretch: a rest in
                    // bar 10 chosen at bar 12 leaves a count of 2.
                    run = (int64_t) (e - f);
                }
                break;
            }
        }
    }
}
