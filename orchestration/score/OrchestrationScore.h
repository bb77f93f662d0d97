#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"
#include "model/Note.h"
#include "orchestration/pipeline/GenerationRecords.h"

#include <cstdint>
#include <vector>

// Rates the parts against the eight criteria; pure. Empty parts or a plan
// without sections give the all-zero score.
OrchestrationScore scoreOrchestration (const std::vector<NoteList>& parts, Style style, const FormPlan& plan,
                                       int32_t ppq, int32_t num, int32_t den);
