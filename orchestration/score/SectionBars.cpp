/*
 * Lays the plan's sections end to end as adjoining half-open bar ranges, summed in 64 bits and
 * capped at the largest int32_t so long plans cannot overflow.
 */
#include "orchestration/score/SectionBars.h"

#include <algorithm>
#include <limits>

std::vector<SectionBars> sectionBars (const FormPlan& plan)
{
    std::vector<SectionBars> out;
    out.reserve (plan.sections.size());
    int64_t bar = 0;
    for (const auto& s : plan.sections)
    {
        const int64_t end = bar + std::max (1, s.bars);
        constexpr int64_t most = std::numeric_limits<int32_t>::max();
        out.push_back ({ (int32_t) std::min (bar, most), (int32_t) std::min (end, most) });
        bar = end;
    }
    return out;
}
