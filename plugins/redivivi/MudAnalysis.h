#pragma once

#include "plugins/redivivi/PieceMasking.h"

#include <map>
#include <vector>

// An excess in the low mids of the busiest sixteenths over a line fitted to
// the rest of the spectrum, and the tracks that carry most of it.

struct MudSuggestion
{
    int track = 0;
    double frequencyHz = 0.0;
    double cutDb = 0.0;
};

struct MudResult
{
    double excessDb = 0.0;
    int sixteenths = 0;
    std::vector<MudSuggestion> suggestions;
};

MudResult analyseMud (const TrackBands& mixSums, const std::map<int, TrackBands>& trackSums);
MudResult pieceMudSummary (const PieceAnalysis& analysis);
