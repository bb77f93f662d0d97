// Stand-ins for generation stages that are not written yet. None of them
// invents musical material: they pass on what they were given, or nothing.
#include "orchestration/GenerationStages.h"

#include "processor/CantabelProcessor.h"

// Every part plays every section, no reduced tail.
std::vector<SectionParts> planSectionParts (Style, const FormPlan& plan)
{
    SectionParts all;
    for (int p = 0; p < partCount; ++p)
        all.parts.push_back (p);
    return std::vector<SectionParts> (plan.sections.size(), all);
}

void applySectionDynamics (std::vector<NoteList>&, const FormPlan&, const BarMap&) {}

void foldPartsIntoRange (std::vector<NoteList>&, const PartRanges&) {}

OrchestrationScore scoreOrchestration (const std::vector<NoteList>&, Style, const FormPlan&, int32_t, int32_t, int32_t)
{
    return {};
}

std::vector<ControllerList> renderPerformance (std::vector<NoteList>& parts, Style, const FormPlan&, int32_t, int32_t,
                                               int32_t, int32_t, const std::array<int32_t, partCount>&)
{
    return std::vector<ControllerList> (parts.size());
}

std::string buildGenerationReport (const CantabelProcessor&, double)
{
    return {};
}
