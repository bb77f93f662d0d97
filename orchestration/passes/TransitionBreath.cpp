/*
 * Adds up section lengths to find where each named transition ends, then clears its last beat in
 * every part, leaving literal plans and the final section alone.
 */
#include "form/SectionRoles.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/writer/PartWriterStages.h"

#include <algorithm>

// Every part, the melody too, breathes on the last beat of a transition.
void silenceTransitionEnds (std::vector<NoteList>& parts, const FormPlan& plan, const BarMap& barMap, int ppq)
{
    if (plan.literal || plan.sections.size() <= 1)
        return;
    const int64_t barCount = (int64_t) barMap.barStarts.size();
    int64_t bar = 0;
    for (size_t i = 0; i + 1 < plan.sections.size(); ++i)
    {
        const Section& section = plan.sections[i];
        // Counted before the name test, so that skipped sections still move the position. The sum
        // points just past this section, hence bar - 1 below.
        bar += std::max (0, section.bars);
        const std::string key = normalizedSectionName (section.name);
        if (key.size() <= 6 || !startsWithAnyOf (key, { "transic", "transit" }) || bar <= 0 || bar > barCount)
            continue;
        const int32_t f = barStartTick (barMap, (int32_t) bar - 1);
        const int64_t g = barMap.barLengths.empty() ? 1920 : barLengthAt (barMap, (int32_t) bar - 1);
        const int32_t d = section.meterDen == 2 || section.meterDen == 8 ? section.meterDen : 4;
        // At 480 ppq a denominator of 8 clears 240 ticks and 2 clears 960.
        const int64_t beat = std::max (1, 4 * ppq / d);
        const int64_t end = f + g;
        const int64_t t = end - beat;
        for (int p = 0; p < (int) parts.size(); ++p)
            clearPartWindow (parts, p, (int32_t) t, (int32_t) end);
    }
}
