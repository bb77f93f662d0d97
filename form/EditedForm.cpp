/*
 * Rebuilds the bar grid by copying each timeline section's bar count and metre into a temporary
 * plan for buildBarMap, with the melody's beats over 4 as the default metre.
 */
#include "form/EditedForm.h"

#include "form/BarMap.h"
#include "processor/CantabelProcessor.h"

std::vector<int32_t> currentBarStarts (const CantabelProcessor& processor)
{
    if (processor.timeline.sectionTimes.empty())
        return {};

    FormPlan plan = makeFormTemplate ("compases", {}, 0.0);
    for (const auto& entry : processor.timeline.sectionTimes)
    {
        Section s;
        s.name = "s";
        s.bars = entry.bars;
        s.meterNum = entry.meterNum;
        s.meterDen = entry.meterDen;
        plan.sections.push_back (s);
    }
    return buildBarMap (plan, processor.melody.ppq, processor.melody.beats, 4).barStarts;
}
