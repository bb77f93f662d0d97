/*
 * Keeps the previous generation beside the shown one and exchanges them on request. abPrevious
 * holds the kept piece, and abDisplaced holds the newer one while the kept piece is on view.
 * keepAsPreviousGeneration has to run while the old piece is still in the processor.
 * KeptBeforeRuns saves the comparison, the variations and optionally the history around a run.
 */
#include "orchestration/pipeline/ABComparison.h"

#include "export/MidiExports.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "orchestration/pipeline/GenerationSnapshot.h"
#include "processor/CantabelProcessor.h"

GenerationSlot currentGeneration (CantabelProcessor& p)
{
    return { p.parts, p.partControllers, snapshotGeneration (p), juce::String::fromUTF8 (p.report.c_str()), p.key };
}

void showGeneration (CantabelProcessor& p, const GenerationSlot& slot)
{
    p.parts = slot.parts;
    p.partControllers = slot.controllers;
    p.report = slot.report.toStdString();
    p.key = slot.key;
    p.applyGenerationSnapshot (slot.snapshot);
}

void keepAsPreviousGeneration (CantabelProcessor& p)
{
    // With no note shown, a slot kept earlier stays available as it is.
    if (totalNoteCount (p.parts) == 0)
        return;
    p.abPrevious = currentGeneration (p);
    p.abAvailable = true;
    p.abShowingPrevious = false;
}

bool rewriteShownFiles (CantabelProcessor& p)
{
    const bool written = exportOrchestraMidi (p);
    p.lastGenerationOutcome =
        written ? CantabelProcessor::GenerationOutcome::written : CantabelProcessor::GenerationOutcome::exportFailed;
    return written;
}

KeptBeforeRuns KeptBeforeRuns::take (CantabelProcessor& p, bool withHistory)
{
    KeptBeforeRuns k;
    k.abPrevious = p.abPrevious;
    k.abAvailable = p.abAvailable;
    k.abShowingPrevious = p.abShowingPrevious;
    k.variations = p.variations;
    if (withHistory)
        k.history = History{ p.undoHistory, p.undoBytes, p.lastUndoLabel, p.lastUndoTime };
    return k;
}

// Moves the kept values out, so one object can be put back only once.
void KeptBeforeRuns::putBack (CantabelProcessor& p, bool restoreHistory)
{
    p.abPrevious = std::move (abPrevious);
    p.abAvailable = abAvailable;
    p.abShowingPrevious = abShowingPrevious;
    p.variations = std::move (variations);
    if (restoreHistory && history)
    {
        // The snapshots and their byte count and label change under one lock, so a reader holding
        // it does not see them mixed.
        const StateLock::Scoped sl (p.stateLock);
        p.undoHistory = std::move (history->snapshots);
        p.undoBytes = history->bytes;
        p.lastUndoLabel = history->lastLabel;
        p.lastUndoTime = history->lastTime;
    }
}

bool CantabelProcessor::toggleAB()
{
    if (!abAvailable)
        return false;
    if (abShowingPrevious)
    {
        showGeneration (*this, abDisplaced);
        abShowingPrevious = false;
    }
    else
    {
        // Captured before abPrevious overwrites the processor; the next toggle returns to exactly
        // this state.
        abDisplaced = currentGeneration (*this);
        showGeneration (*this, abPrevious);
        abShowingPrevious = true;
    }
    // The swap stands even when the write fails: that shows only in lastGenerationOutcome, while
    // true means that a swap took place.
    rewriteShownFiles (*this);
    return true;
}
