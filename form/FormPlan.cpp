/*
 * Small builders that fill the named fields of a section or plan and leave the others at their
 * struct defaults.
 */
#include "form/FormPlan.h"

#include <utility>

Section makeSection (const std::string& name, int32_t bars, int32_t level, int32_t keyOffset)
{
    Section s;
    s.name = name;
    s.bars = bars;
    s.level = level;
    s.keyOffset = keyOffset;
    return s;
}

FormPlan makeFormTemplate (const std::string& name, std::vector<Section> sections, double nominalSeconds)
{
    FormPlan plan;
    plan.name = name;
    plan.sections = std::move (sections);
    plan.nominalSeconds = nominalSeconds;
    return plan;
}

bool isBluesForm (const FormPlan& plan)
{
    // The test is on the name alone and case-sensitive, so renaming a blues template changes the
    // answer.
    return plan.name.starts_with ("Blues");
}

void appendSectionLike (const Section& prototype, FormPlan& plan, const std::string& name, int32_t level)
{
    auto s = prototype;
    s.name = name;
    s.level = level;
    plan.sections.push_back (std::move (s));
}
