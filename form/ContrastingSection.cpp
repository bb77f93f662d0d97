/*
 * Picks the section that contrasts in key and decides which scale a section plays in. sectionMode
 * asks contrastingSectionIndex only when the section brings no mode change of its own, so an
 * explicit change wins.
 */
#include "form/ContrastingSection.h"

#include <algorithm>

int32_t contrastingSectionIndex (const FormPlan& plan)
{
    const auto& sections = plan.sections;
    const auto count = (int32_t) sections.size();
    if (count < 3)
        return -1;
    int64_t total = 0;
    for (const auto& s : sections)
        total += s.bars;
    const double sum = (double) std::max<int64_t> (total, 1);

    int64_t before = sections[0].bars;
    for (int32_t i = 1; i <= count - 2; ++i)
    {
        const auto& s = sections[(size_t) i];
        const double share = (double) before / sum;
        // Added before the tests, so skipped sections still count. With 4, 8, 20 and 8 bars,
        // section 1 starts at 0.1 and fails, while section 2 starts at 0.3 and is early enough.
        before += s.bars;
        if (share < 0.15 || share > 0.7 || s.soloPart >= 0)
            continue;
        if (s.name.rfind ("Retransic", 0) == 0 || s.name.rfind ("Retransition", 0) == 0)
            continue;
        const auto sameName = std::count_if (sections.begin(), sections.end(),
                                             [&s] (const Section& other) { return other.name == s.name; });
        // The count includes the section itself, so 1 means the name is unique.
        if (sameName == 1)
            return i;
    }
    return -1;
}

ScaleType sectionMode (const FormPlan& plan, int32_t sectionIndex, ScaleType pieceScale)
{
    const auto parallel = parallelScale (pieceScale);
    if (pieceScale < 0 || pieceScale > 9 || parallel < 0)
        return pieceScale;
    if (sectionIndex >= 0 && sectionIndex < (int32_t) plan.sections.size())
    {
        const auto change = plan.sections[(size_t) sectionIndex].modeChange;
        if (change == 1)
            return pieceScale;
        if (change == 2)
            return parallel;
    }
    return sectionIndex == contrastingSectionIndex (plan) ? parallel : pieceScale;
}
