// Stand-ins for the variations and the A/B comparison until they are
// written: plain runs and copies, no ranking text, no rewrite of the files.
#include "model/Texts.h"
#include "orchestration/pipeline/GenerationSnapshot.h"
#include "processor/CantabelProcessor.h"

bool CantabelProcessor::generateVariations (int count)
{
    if (melody.notes.size() < 4)
        return false;
    const int n = juce::jlimit (2, 6, count);
    pushUndoSnapshot (trString ("variaciones"), false);
    VariationSet made;
    const auto clock = (uint32_t) generationClock();
    for (int i = 0; i < n; ++i)
    {
        // Seeds lie 7919 apart, added as unsigned so that a large clock value wraps; a run that
        // fails ends the loop but keeps the earlier ones.
        if (!generateOrchestration ((int) (clock + (uint32_t) i * 7919u)))
            break;
        // Room is made only after a success, so a failure at i = 2 leaves two filled entries.
        made.resize (i + 1);
        const auto k = (size_t) i;
        made.parts[k] = parts;
        made.controllers[k] = partControllers;
        made.scores[k] = score;
        made.reports[k] = juce::String::fromUTF8 (report.c_str());
        made.snapshots[k] = snapshotGeneration (*this);
    }
    if (made.size() == 0)
        return false;
    int best = 0;
    // Strictly greater, so equal totals keep the earlier run.
    for (int i = 1; i < made.size(); ++i)
        if (made.scores[(size_t) i].total > made.scores[(size_t) best].total)
            best = i;
    variations = std::move (made);
    // -1 matches no index; if best already were the active one, selectVariation would return early
    // and the winner would not be loaded.
    variations.active = activeVariation = -1;
    selectVariation (best);
    return true;
}

void CantabelProcessor::selectVariation (int index)
{
    if (index < 0 || index >= variations.size() || index == variations.active)
        return;
    const auto k = (size_t) index;
    parts = variations.parts[k];
    partControllers = variations.controllers[k];
    score = variations.scores[k];
    report = variations.reports[k].toStdString();
    // A snapshot whose form plan has no sections is not applied.
    if (!variations.snapshots[k].formPlan.sections.empty())
        applyGenerationSnapshot (variations.snapshots[k]);
    variations.active = activeVariation = index;
}

double CantabelProcessor::variationScore (int index) const
{
    return index >= 0 && index < variations.size() ? variations.scores[(size_t) index].total : 0.0;
}

bool CantabelProcessor::toggleAB()
{
    if (!abAvailable)
        return false;
    // What is on show is captured only when leaving it for the previous version; the way back
    // reads this copy, so it must be filled before the lists are replaced.
    if (!abShowingPrevious)
        abDisplaced = { parts, partControllers, snapshotGeneration (*this), juce::String::fromUTF8 (report.c_str()) };
    const auto& shown = abShowingPrevious ? abDisplaced : abPrevious;
    parts = shown.parts;
    partControllers = shown.controllers;
    report = shown.report.toStdString();
    applyGenerationSnapshot (shown.snapshot);
    abShowingPrevious = !abShowingPrevious;
    return true;
}
