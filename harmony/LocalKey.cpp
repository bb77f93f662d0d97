#include "harmony/CounterLines.h"
#include "harmony/FormLookup.h"

#include <algorithm>

LocalKey keyAtTick (const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType, int tick)
{
    LocalKey key;
    if (sections.empty())
    {
        key.tonic = ((tonic % 12) + 12) % 12;
        key.intervals = formlookup::scaleIntervalsOf (scaleType);
        return key;
    }
    const int bar = formlookup::barIndexAt (barMap, tick);
    // Sections are counted the way the bar map lays them out: at least one bar each.
    int index = (int) sections.size() - 1;
    long long firstBar = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        firstBar += std::max (1, sections[i].bars);
        if (bar < firstBar)
        {
            index = (int) i;
            break;
        }
    }
    const int offset = sections[(size_t) index].keyOffset % 12;
    key.tonic = (((tonic % 12) + offset) % 12 + 12) % 12;
    key.intervals = formlookup::scaleIntervalsOf (formlookup::sectionModeOf (sections, index, scaleType));
    return key;
}
