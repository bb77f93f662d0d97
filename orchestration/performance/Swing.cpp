/*
 * Delays the off-beat eighths of one part. All shifts are collected from the original onsets first
 * and only then applied, so moving one note cannot change whether another counts as off-beat.
 * Starts and ends look up the same table, which keeps a note joined to the one that begins where
 * it ended.
 */
#include "model/NoteOnsets.h"
#include "orchestration/performance/PerformanceStages.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Eighths swing 2:1 up to 150 bpm, straightening to 0.6 at 220 bpm.
double swingRatio (int32_t bpm)
{
    constexpr double full = 2.0 / 3.0;
    if (bpm <= 150)
        return full;
    // At 185 bpm this is 0.6667 - 0.5 * 0.0667 = 0.6333; above 220 bpm the floor of 0.6 holds.
    return std::max (0.6, full - (bpm - 150) / 70.0 * (full - 0.6));
}
} // namespace

void applySwing (NoteList& notes, const PerformanceContext& c)
{
    const auto onsets = noteOnsets (notes);
    const auto present = [&onsets] (int64_t t) { return std::binary_search (onsets.begin(), onsets.end(), t); };
    const int32_t ppq = c.ppq;

    std::vector<std::pair<int32_t, int64_t>> shifts; // onset, ticks; ascending
    for (const auto t : onsets)
    {
        if (t <= 0)
            continue;
        const auto barStart = barStartTick (c.barMap, barIndexAtTick (c.barMap, t));
        if (((int64_t) t - barStart) % ppq != ppq / 2 || c.denominatorAt (t) != 4)
            continue;
        // At 480 ppq and 120 bpm this is (0.6667 - 0.5) * 480 = 80 ticks, halved to 40 when onsets
        // lie an eighth and a quarter away on both sides.
        auto shift = (int64_t) std::lround ((swingRatio (c.tempoAt (t)) - 0.5) * ppq);
        if (present ((int64_t) t - ppq) && present ((int64_t) t - ppq / 2) && present ((int64_t) t + ppq / 2) &&
            present ((int64_t) t + ppq))
            shift /= 2;
        if (shift > 0)
            shifts.emplace_back (t, shift);
    }
    if (shifts.empty())
        return;

    const auto shiftAt = [&shifts] (int64_t tick) -> int64_t
    {
        const auto it = std::lower_bound (shifts.begin(), shifts.end(), tick,
                                          [] (const std::pair<int32_t, int64_t>& s, int64_t t) { return s.first < t; });
        return it != shifts.end() && it->first == tick ? it->second : 0;
    };
    constexpr int64_t top = std::numeric_limits<int32_t>::max();
    for (auto& n : notes)
    {
        // The end is read before the start changes. With a shift of 80 at tick 240, a note from 0
        // to 240 grows to 320 ticks, and one from 240 to 480 starts at 320 and lasts 160.
        const int64_t end = noteEnd (n);
        const int64_t start = std::min (top, n.start + shiftAt (n.start));
        n.length = (int32_t) std::clamp<int64_t> (end + shiftAt (end) - start, 1, top);
        n.start = (int32_t) start;
    }
    sortByStart (notes);
}
