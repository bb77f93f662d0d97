#pragma once

// Bar, scale and section-mode lookups the counter-lines need, kept local to
// the harmony folder until the form stage offers them itself.

#include "form/FormPlan.h"
#include "form/SectionTimeline.h"

#include <vector>

namespace formlookup
{
int barIndexAt (const BarMap& map, int tick);
int barStartAt (const BarMap& map, int index);
int barLengthAt (const BarMap& map, int index);

std::vector<int> scaleIntervalsOf (int scaleType);
int parallelScaleOf (int scaleType);
int contrastingSectionIndexOf (const std::vector<Section>& sections);
int sectionModeOf (const std::vector<Section>& sections, int index, int scaleType);
} // namespace formlookup
