/*
 * Caps the number of themes by the form's length and the melody's extra themes, then lets a trial
 * assignment show how many the sections really play.
 */
#include "orchestration/development/ThemeCount.h"

#include "form/FormPlan.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/development/ThemeAssignment.h"

#include <algorithm>
#include <cctype>

int themeCountForForm (const FormPlan& plan, Style style, int extra)
{
    if (extra <= 0 || plan.sections.size() < 2 || isBluesForm (plan) || style == 5 || style == 7)
        return 1;
    std::string name = plan.name;
    for (auto& c : name)
        c = (char) std::tolower ((unsigned char) c);
    if (name.find ("fuga") != std::string::npos || name.find ("variaciones") != std::string::npos)
        return 1;
    const int32_t bars = planTotalBars (plan);
    int wanted = bars < 20 ? 1 : (bars <= 43 ? 2 : 3);
    wanted = std::min (wanted, extra + 1);
    // A 60-bar plan with one extra theme wants 3, is capped at 2, and still returns 1 when no
    // section is given theme 1.
    const auto themes = assignThemesToSections (plan, style, wanted);
    const int highest = themes.empty() ? 0 : *std::max_element (themes.begin(), themes.end());
    return std::max (1, highest + 1);
}
