/*
 * Declares the two stages between the harmony and the finished parts: one writes the notes, the
 * other performs them. Both work on lists indexed by part number.
 */
#pragma once

// Stages of one generation that the pipeline calls; each has its own home.

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "orchestration/passes/PartCleanup.h"
#include "form/SectionPartPlan.h"
#include "form/Style.h"
#include "harmony/Chord.h"
#include "orchestration/development/HarmonizeMelody.h"
#include "model/Melody.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PercussionMap.h"
#include "orchestration/pipeline/GenerationRecords.h"
#include "orchestration/score/GenerationReport.h"
#include "orchestration/score/OrchestrationScore.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class CantabelProcessor;

using PartRanges = std::vector<std::pair<int32_t, int32_t>>;

std::vector<NoteList> orchestrateParts (const Melody& melody, const ChordList& chords, Style style, int32_t key,
                                        const FormPlan& plan, const PercussionMap& map, const PartRanges& ranges);
// The parts are passed by non-const reference, so a performance may change the notes as well as
// return controllers. Mind that tempo stands between num and den: swapped integers would still
// compile.
std::vector<ControllerList> renderPerformance (std::vector<NoteList>& parts, Style style, const FormPlan& plan,
                                               int32_t ppq, int32_t num, int32_t tempo, int32_t den,
                                               const std::array<int32_t, partCount>& articulations);
