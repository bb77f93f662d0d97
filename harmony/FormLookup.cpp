/*
 * Answers questions about bar positions, scale intervals and a section's mode from its arguments
 * alone, with no state kept between calls. The bar lookups share one bar count and turn an index
 * or tick outside the map into a usable answer instead of failing. The mode lookup builds on two
 * others: one names the parallel scale, the other picks the section that takes it when the section
 * itself does not decide.
 */
#include "harmony/FormLookup.h"

#include <algorithm>
#include <string>

namespace formlookup
{
namespace
{
// The shorter list sets the count, so one index is valid in both.
size_t barCount (const BarMap& map)
{
    return std::min (map.barStarts.size(), map.barLengths.size());
}
} // namespace

int barIndexAt (const BarMap& map, int tick)
{
    const size_t count = barCount (map);
    if (count == 0 || tick <= 0)
        return 0;
    const auto end = map.barStarts.begin() + (std::ptrdiff_t) count;
    // upper_bound finds the first bar starting after tick, so the bar before it is the wanted one;
    // the starts must ascend. With starts 0, 1920 and 3840, tick 1920 gives 2 - 1 = 1.
    const auto after = std::upper_bound (map.barStarts.begin(), end, tick);
    const auto index = (std::ptrdiff_t) (after - map.barStarts.begin()) - 1;
    return (int) std::clamp<std::ptrdiff_t> (index, 0, (std::ptrdiff_t) count - 1);
}

int barStartAt (const BarMap& map, int index)
{
    const size_t count = barCount (map);
    if (count == 0 || index < 0)
        return 0;
    if ((size_t) index < count)
        return map.barStarts[(size_t) index];
    // Any index past the last bar gives the same tick, the end of that bar.
    return map.barStarts[count - 1] + map.barLengths[count - 1];
}

int barLengthAt (const BarMap& map, int index)
{
    const size_t count = barCount (map);
    if (count == 0)
        return 1920;
    if (index < 0)
        return map.barLengths[0];
    return map.barLengths[std::min ((size_t) index, count - 1)];
}

std::vector<int> scaleIntervalsOf (int scaleType)
{
    switch (scaleType)
    {
    case 1:
        return { 0, 2, 3, 5, 7, 8, 10 };
    case 2:
        return { 0, 2, 3, 5, 7, 8, 11 };
    case 3:
        return { 0, 2, 4, 7, 9 };
    case 4:
        return { 0, 3, 5, 7, 10 };
    case 5:
        return { 0, 2, 3, 5, 7, 9, 10 };
    case 6:
        return { 0, 2, 4, 5, 7, 9, 10 };
    case 7:
        return { 0, 2, 4, 6, 7, 9, 11 };
    case 8:
        return { 0, 1, 3, 5, 7, 8, 10 };
    case 9:
        return { 0, 2, 3, 5, 7, 9, 11 };
    case 10:
        return { 0, 3, 5, 6, 7, 10 };
    case 11:
        return { 0, 2, 4, 6, 8, 10 };
    case 12:
        return { 0, 2, 3, 5, 6, 8, 9, 11 };
    default:
        return { 0, 2, 4, 5, 7, 9, 11 };
    }
}

int parallelScaleOf (int scaleType)
{
    switch (scaleType)
    {
    case 0:
    case 7:
        return 1;
    case 3:
        return 4;
    case 4:
        return 3;
    case 5:
        return 6;
    case 6:
        return 5;
    case 1:
    case 2:
    case 8:
    case 9:
        return 0;
    default:
        return -1;
    }
}

int contrastingSectionIndexOf (const std::vector<Section>& sections)
{
    const int count = (int) sections.size();
    if (count < 3)
        return -1;
    long long total = 0;
    for (const auto& s : sections)
        total += s.bars;
    total = std::max (1LL, total);
    // before holds the bars ahead of section i. With four 8-bar sections, section 1 has a share of
    // 8 / 32 = 0.25 and lies inside the accepted range.
    long long before = sections[0].bars;
    for (int i = 1; i <= count - 2; ++i)
    {
        const auto& s = sections[(size_t) i];
        const double share = (double) before / (double) total;
        before += s.bars;
        if (share < 0.15 || share > 0.7 || s.soloPart >= 0)
            continue;
        if (s.name.rfind ("Retransic", 0) == 0 || s.name.rfind ("Retransition", 0) == 0)
            continue;
        const auto sameName = std::count_if (sections.begin(), sections.end(),
                                             [&] (const Section& other) { return other.name == s.name; });
        if (sameName == 1)
            return i;
    }
    return -1;
}

int sectionModeOf (const std::vector<Section>& sections, int index, int scaleType)
{
    // Scales 0 to 9 all have a parallel, so the -1 of parallelScaleOf never gets out as a mode.
    if (scaleType < 0 || scaleType > 9)
        return scaleType;
    const int parallel = parallelScaleOf (scaleType);
    if (index >= 0 && (size_t) index < sections.size())
    {
        const int change = sections[(size_t) index].modeChange;
        if (change == 1)
            return scaleType;
        if (change == 2)
            return parallel;
    }
    const int contrasting = contrastingSectionIndexOf (sections);
    // Without the test for >= 0, an index of -1 would match "no contrasting section".
    return contrasting >= 0 && index == contrasting ? parallel : scaleType;
}
} // namespace formlookup
