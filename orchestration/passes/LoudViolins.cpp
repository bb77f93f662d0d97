#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"

#include <algorithm>

namespace
{
constexpr int violinsI = 11, violinsII = 12;

// The windows of a loud span the violins double in: the whole span, or
// the second half (at most four bars in) of every eight bars.
std::vector<TickWindow> doublingWindows (const RefinementState& r, const SectionSpan& span, bool whole)
{
    const TickWindow window = spanWindow (r, span);
    if (whole)
        return { window };
    std::vector<TickWindow> out;
    for (int32_t o = 0; o < span.bars; o += 8)
    {
        const int32_t from = barStartTick (r.w.barMap, span.firstBar + o + std::min ((span.bars - o) / 2, 4));
        const int32_t to = std::min (barStartTick (r.w.barMap, span.firstBar + std::min (o + 8, span.bars)), window.to);
        if (from < to)
            out.push_back ({ from, to });
    }
    return out;
}
} // namespace

// Loud sections: violins I an octave above the melody, violins II at
// pitch or an octave below, where the register allows.
void doubleViolinsInLoudSections (RefinementState& r)
{
    const bool film = r.w.style == 4 || r.w.style == 8;
    std::vector<size_t> loud;
    for (size_t i = 0; i < r.spans.size(); ++i)
        if (r.spans[i].level == 2 && !spanWindow (r, r.spans[i]).empty() && !spanHasSolo (r, i))
            loud.push_back (i);

    if (!film)
        for (size_t i : loud)
        {
            const TickWindow window = spanWindow (r, r.spans[i]);
            doubleMelody (r.doubling, violinsII, window.from, window.to, -12, 55, 88, 6, true);
        }

    for (size_t i : loud)
    {
        const SectionSpan& span = r.spans[i];
        const TickWindow window = spanWindow (r, span);
        std::vector<int32_t> pitches;
        for (const auto& n : r.melody())
            if (n.start >= window.from && n.start < window.to)
                pitches.push_back (n.pitch);
        if (pitches.empty())
            continue;
        std::sort (pitches.begin(), pitches.end());
        if (pitches[pitches.size() / 2] + 12 > 88 || pitches.back() + 12 > 98)
            continue;
        for (const auto& w : doublingWindows (r, span, loud.size() < 2 || i == loud.back()))
        {
            doubleMelody (r.doubling, violinsI, w.from, w.to, 12, 60, 98, 0, false);
            if (!film)
                doubleMelody (r.doubling, violinsII, w.from, w.to, 0, 55, 88, 6, true);
        }
    }
}
