#pragma once

#include "orchestration/pipeline/GenerationRecords.h"
#include "processor/UndoSnapshot.h"

#include <optional>
#include <vector>

class CantabelProcessor;

// The shown generation as one slot: parts, controllers, form side, report
// and key.
GenerationSlot currentGeneration (CantabelProcessor& processor);
// Makes a slot the shown generation; the score is not part of it.
void showGeneration (CantabelProcessor& processor, const GenerationSlot& slot);

// Before a new generation: the shown one becomes the A side, when it holds
// a note (an opened project always has its 45 lists, empty or not).
void keepAsPreviousGeneration (CantabelProcessor& processor);

// Writes "orquesta.mid" and its companion for what is shown now; a failed
// write is the outcome exportFailed.
bool rewriteShownFiles (CantabelProcessor& processor);

// What a generation action touches before its runs, so that a run that ends
// without a piece can leave the comparison, the set and the history as they
// were. The history is copied only when asked: it is large.
struct KeptBeforeRuns
{
    GenerationSlot abPrevious;
    bool abAvailable = false;
    bool abShowingPrevious = false;
    VariationSet variations;
    struct History
    {
        std::vector<UndoSnapshot> snapshots;
        int64_t bytes = 0;
        juce::String lastLabel;
        uint32_t lastTime = 0;
    };
    std::optional<History> history;

    static KeptBeforeRuns take (CantabelProcessor& processor, bool withHistory);
    // The history goes back only when it was taken and restoreHistory is set.
    void putBack (CantabelProcessor& processor, bool restoreHistory);
};
