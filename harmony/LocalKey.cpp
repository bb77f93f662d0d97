/*
 * Finds the tonic and scale in force in a section or at a tick. The tick becomes a bar, the bar a
 * section, and the section's key offset and mode give the key; without sections the given tonic
 * and scale apply.
 */
#include "form/BarMap.h"
#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "harmony/CounterLines.h"
#include "harmony/HarmonicHelpers.h"

#include <algorithm>

LocalKey keyOfSection (const FormPlan& plan, int index, int tonic, int scaleType)
{
    LocalKey key;
    if (plan.sections.empty())
    {
        key.tonic = pc12 (tonic);
        key.intervals = scaleIntervals (scaleType);
        return key;
    }
    key.tonic = pc12 ((int64_t) tonic + plan.sections[(size_t) index].keyOffset);
    key.intervals = scaleIntervals (sectionMode (plan, index, scaleType));
    return key;
}

LocalKey keyAtTick (const FormPlan& plan, const BarMap& barMap, int tonic, int scaleType, int tick)
{
    const auto& sections = plan.sections;
    if (sections.empty())
        return keyOfSection (plan, 0, tonic, scaleType);
    const int bar = barIndexAtTick (barMap, tick);
    // Sections are counted as the bar map lays them out, at least one bar each.
    int index = (int) sections.size() - 1;
    // Holds the bar just after the current section. Sections of 4 and 0 bars end at 4 and 5, so
    // bar 4 falls in the second; bars past the end keep the last section's key.
    int64_t firstBar = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        firstBar += std::max (1, sections[i].bars);
        if (bar < firstBar)
        {
            index = (int) i;
            break;
        }
    }
    return keyOfSection (plan, index, tonic, scaleType);
}

LocalKey keyAtTick (const std::vector<Section>& sections, const BarMap& barMap, int tonic, int scaleType, int tick)
{
    FormPlan plan;
    plan.sections = sections;
    return keyAtTick (plan, barMap, tonic, scaleType, tick);
}
