/*
 * Flattens a form plan into two parallel lists, the start and the length of each bar, and converts
 * between ticks and bar numbers with them. The lookups rely on the starts ascending, and give a
 * fixed fallback when the map is empty.
 */
#include "form/BarMap.h"

#include "form/Metre.h"

#include <algorithm>
#include <limits>

BarMap buildBarMap (const FormPlan& plan, int32_t ppq, int32_t defaultNumerator, int32_t defaultDenominator)
{
    const auto piece = pieceMetre (defaultNumerator, defaultDenominator);
    BarMap map;
    int64_t tick = 0;
    for (const auto& section : plan.sections)
    {
        const auto barTicks = metreBarTicks (sectionMetre (section, piece), ppq);
        // A section with zero or negative bars still takes up one bar.
        const auto bars = std::max (1, section.bars);
        for (int32_t b = 0; b < bars; ++b)
        {
            // Saturate rather than wrap on absurd plans.
            map.barStarts.push_back ((int32_t) std::min<int64_t> (tick, std::numeric_limits<int32_t>::max()));
            map.barLengths.push_back (barTicks);
            tick += barTicks;
        }
    }
    return map;
}

int32_t barIndexAtTick (const BarMap& map, int32_t tick)
{
    if (map.barStarts.empty() || tick <= 0)
        return 0;
    // Finds the first start after the tick; the bar before it holds the tick. With starts 0, 1920
    // and 3840, tick 1920 gives 2 - 1 = 1.
    const auto after = std::upper_bound (map.barStarts.begin(), map.barStarts.end(), tick);
    const auto index = (int64_t) (after - map.barStarts.begin()) - 1;
    return (int32_t) std::clamp<int64_t> (index, 0, (int64_t) map.barStarts.size() - 1);
}

int32_t barStartTick (const BarMap& map, int32_t index)
{
    if (map.barStarts.empty() || index < 0)
        return 0;
    const auto count = (int64_t) map.barStarts.size();
    if (index < count)
        return map.barStarts[(size_t) index];
    // Every index past the end gives the end of the last bar: with two bars of 1920, both 2 and 9
    // give 3840.
    const auto last = map.barStarts.back();
    const auto lastLength = map.barLengths.size() >= map.barStarts.size() ? map.barLengths[(size_t) count - 1] : 0;
    return (int32_t) std::min<int64_t> ((int64_t) last + lastLength, std::numeric_limits<int32_t>::max());
}

int32_t barLengthAt (const BarMap& map, int32_t index)
{
    if (map.barLengths.empty())
        return 1920;
    if (index < 0)
        return map.barLengths.front();
    if ((size_t) index < map.barLengths.size())
        return map.barLengths[(size_t) index];
    return map.barLengths.back();
}
