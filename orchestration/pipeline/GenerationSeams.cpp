// Stand-ins for generation stages that are not written yet. None of them
// invents musical material: they pass on what they were given, or nothing.
#include "orchestration/pipeline/GenerationStages.h"

#include "processor/CantabelProcessor.h"

std::vector<ControllerList> renderPerformance (std::vector<NoteList>& parts, Style, const FormPlan&, int32_t, int32_t,
                                               int32_t, int32_t, const std::array<int32_t, partCount>&)
{
    return std::vector<ControllerList> (parts.size());
}
