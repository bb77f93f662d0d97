#pragma once

#include "form/FormPlan.h"
#include "model/Note.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/pipeline/GenerationRecords.h"

#include <string>
#include <vector>

// The figures of one part list for the analysis report.
struct PartStats
{
    int count = 0;
    int pitchMin = 127;
    int pitchMax = 0;
    int velocityMin = 127;
    int velocityMax = 0;
    int rangeLow = 24;
    int rangeHigh = 103;
    bool outOfRange = false;
    bool narrow = false;
    bool flatDynamics = false;
    bool empty = false;

    bool operator== (const PartStats&) const = default;
};

// One record per part list; the range from the catalogue row of the same
// index, 24..103 beyond it.
std::vector<PartStats> partStatistics (const std::vector<NoteList>& parts, const std::vector<PartInfo>& catalogue);
// Twenty characters of "#" and "." for x in 0..1, then the percentage.
std::string scoreBar (double x);
// The criteria as bars, a line per part, the totals and the warnings that
// explain low figures, in the interface language.
std::string buildAnalysisReport (const std::vector<NoteList>& parts, const OrchestrationScore& score,
                                 const FormPlan& plan, const std::vector<PartStats>& stats);
