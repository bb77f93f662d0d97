#pragma once

#include "form/FormPlan.h"

#include <cstdint>
#include <vector>

// First bar and end bar of every section in the bar map. A section of no
// bars still holds one there, so it is counted as one here too and the
// sections after it stay on their own bars.
struct SectionBars
{
    int32_t firstBar = 0;
    int32_t endBar = 0;
};

std::vector<SectionBars> sectionBars (const FormPlan& plan);
