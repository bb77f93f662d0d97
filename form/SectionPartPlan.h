#pragma once

#include "form/FormPlan.h"

#include <cstdint>
#include <vector>

// The parts that play a section, and the reduced set of its closing bars.
struct SectionPartPlan
{
    std::vector<int32_t> parts;
    int32_t tailBars = 0;
    std::vector<int32_t> tailParts;

    bool operator== (const SectionPartPlan&) const = default;
};

using SectionParts = SectionPartPlan;

std::vector<SectionPartPlan> planSectionParts (int32_t style, const FormPlan& plan);

// A copy of the list, followed by the extra list when append is set.
std::vector<int32_t> unionPartSets (const std::vector<int32_t>& extra, const std::vector<int32_t>& list, bool append);
