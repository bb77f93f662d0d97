#include "form/FormFitting.h"
#include "orchestration/development/PhraseTreatments.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
constexpr int flutes = 0;

// The last span starting at or before the tick; spans.size() when none.
size_t spanHolding (const std::vector<SectionSpan>& spans, int64_t tick)
{
    size_t found = spans.size();
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].start <= tick)
            found = i;
    return found;
}
// A sparse scale can reach below the flutes: the run starts later on its
// first note in range, or, with fewer than four left, moves by octaves as a
// whole. Notes left out are marked -1; false when no run fits.
bool keepRunInRange (std::vector<int32_t>& run, PartRange range)
{
    const int32_t low = range.first;
    const int32_t high = range.second;
    if (run.empty())
        return true;
    const auto inside = std::count_if (run.begin(), run.end(), [&] (int32_t p) { return p >= low && p <= high; });
    if (inside == (std::ptrdiff_t) run.size())
        return true;
    if (inside >= 4)
    {
        for (auto& p : run)
            if (p < low || p > high)
                p = -1;
        return true;
    }
    int32_t shift = 0;
    while (run.front() + shift < low && run.back() + shift + 12 <= high)
        shift += 12;
    while (run.back() + shift > high && run.front() + shift - 12 >= low)
        shift -= 12;
    if (run.front() + shift < low || run.back() + shift > high)
        return false;
    for (auto& p : run)
        p += shift;
    return true;
}
} // namespace

// A rising scale of four to six notes in the flutes fills a rest of at least
// a beat and leads into the next melody note.
void writeFluteRuns (RefinementState& r)
{
    const NoteList& melody = r.melody();
    const int32_t ppq = r.w.ppq;
    std::vector<int32_t> runs (r.spans.size(), 0);
    auto& target = r.part (flutes);
    for (size_t i = 1; i < melody.size(); ++i)
    {
        const Note& a = melody[i - 1];
        const Note& b = melody[i];
        const int64_t endA = (int64_t) a.start + a.length;
        const int64_t gap = b.start - endA;
        if (gap < ppq)
            continue;
        const size_t span = spanHolding (r.spans, endA);
        if (span >= r.spans.size() || (r.spans[span].level != 1 && r.spans[span].level != 2) ||
            (int64_t) runs[span] * 4 >= r.spans[span].bars)
            continue;
        const int32_t step = std::max (1, ppq / 2);
        const int32_t count = (int32_t) std::clamp<int64_t> (gap / step, 4, 6);
        const int64_t first = (int64_t) b.start - (int64_t) count * step;
        if (first < endA || !partIsSilentIn (target, (int32_t) first, b.start))
            continue;

        const auto scale = sectionScaleIntervals (sectionMode (r.w.plan, (int32_t) span, r.w.melody.scale));
        const int32_t key = pitchClassOf (r.w.key + r.w.plan.sections[span].keyOffset);
        int32_t pitch = b.pitch;
        if (pitch < 74)
            pitch = 85 - (85 - pitch) % 12;
        else if (pitch > 96)
            pitch = 85 + (pitch - 85) % 12;
        std::vector<int32_t> collected;
        for (int32_t p = pitch - 1; p >= 0 && (int32_t) collected.size() < count; --p)
            if (std::find (scale.begin(), scale.end(), pitchClassOf (p - key)) != scale.end())
                collected.push_back (p);
        std::sort (collected.begin(), collected.end());
        const PartRange range = (size_t) flutes < r.w.ranges.size() ? r.w.ranges[(size_t) flutes] : PartRange{ 0, 127 };
        if (!keepRunInRange (collected, range))
            continue;
        for (size_t j = 0; j < collected.size(); ++j)
        {
            if (collected[j] < 0)
                continue;
            // At ppq 1 a tenth of a step is nothing: a note keeps one tick.
            target.push_back ({ collected[j], (int32_t) (first + (int64_t) j * step), std::max (1, step * 9 / 10),
                                58 + 3 * (int32_t) j, flutes, articulationAuto });
        }
        ++runs[span];
    }
    sortByStart (target);
}
