/*
 * Builds several candidate orchestrations of the same melody and lets one be shown at a time.
 * generateVariations runs the generator with different seeds, collects each result with its score
 * and snapshot, and shows the highest total through selectVariation. Because the processor's own
 * parts, controllers and report hold whatever is on show, the previous state is saved before the
 * runs and restored when none succeeds, and selectVariation stores the shown lists back into the
 * set before loading another.
 */
#include "orchestration/pipeline/Variations.h"

#include "model/libbase/Texts.h"
#include "orchestration/pipeline/ABComparison.h"
#include "orchestration/pipeline/GenerationSnapshot.h"
#include "processor/CantabelProcessor.h"

int variationSeed (int64_t clock, int run)
{
    // Unsigned arithmetic wraps where signed would overflow; runs 0 and 1 of clock 1000 give 1000
    // and 8919.
    return (int) ((uint32_t) clock + (uint32_t) run * 7919u);
}

juce::String variationList (const VariationSet& set)
{
    auto text = trString ("\n\nVariaciones generadas:\n");
    // Adding 0.5 before the truncation rounds the percentage: a total of 0.876 shows as 88%.
    for (int e = 0; e < set.size(); ++e)
        text << (e == set.active ? "  * " : "    ") << trString ("variacion ") << (e + 1) << trString ("   calidad ")
             << (int) (100.0 * set.scores[(size_t) e].total + 0.5) << "%\n";
    return text;
}

void forgetVariationNotShown (CantabelProcessor& p)
{
    const int a = p.variations.active;
    if (a >= 0 && a < p.variations.size() && p.variations.parts[(size_t) a] != p.parts)
        p.variations.active = -1;
}

bool CantabelProcessor::generateVariations (int count)
{
    if (melody.notes.size() < 4)
    {
        lastGenerationOutcome = GenerationOutcome::tooFewNotes;
        return false;
    }
    if (pieceTooLong())
    {
        lastGenerationOutcome = GenerationOutcome::tooLong;
        return false;
    }
    // A count of 1 becomes two runs and 10 becomes six.
    const int n = juce::jlimit (2, 6, count);
    auto kept = KeptBeforeRuns::take (*this, generationHook != nullptr);
    pushUndoSnapshot (trString ("variaciones"), false);
    keepAsPreviousGeneration (*this);

    auto shown = currentGeneration (*this);
    const auto shownScore = score;
    variations = VariationSet{};
    parts.clear();
    partControllers.clear();
    report.clear();
    score = OrchestrationScore{};

    VariationSet made;
    const int64_t clock = generationClock();
    for (int i = 0; i < n; ++i)
    {
        // A file that could not be written still leaves the run's piece.
        if (!generateOrchestration (variationSeed (clock, i)) &&
            lastGenerationOutcome != GenerationOutcome::exportFailed)
            break;
        // The set grows only after a run is accepted, so a stop at the third run leaves two full
        // entries to choose from.
        made.resize (i + 1);
        const auto k = (size_t) i;
        made.parts[k] = parts;
        made.controllers[k] = partControllers;
        made.scores[k] = score;
        made.reports[k] = juce::String::fromUTF8 (report.c_str());
        made.snapshots[k] = snapshotGeneration (*this);
    }

    if (made.size() == 0)
    {
        // Nothing was made: the piece, the comparison and the set come back;
        // the history too when a hook ended the run before it changed anything.
        showGeneration (*this, shown);
        score = shownScore;
        kept.putBack (*this, lastGenerationOutcome == GenerationOutcome::declined);
        return false;
    }

    int best = 0;
    // Strict comparison keeps the earliest run on a tie.
    for (int i = 1; i < made.size(); ++i)
        if (made.scores[(size_t) i].total > made.scores[(size_t) best].total)
            best = i;
    variations = std::move (made);
    // With active at -1, selectVariation neither rejects best as already shown nor saves the last
    // run's lists over an entry.
    variations.active = -1;
    selectVariation (best);
    return true;
}

void CantabelProcessor::selectVariation (int index)
{
    if (index < 0 || index >= variations.size() || index == variations.active)
        return;
    if (abShowingPrevious)
    {
        // The set belongs to the B side: choosing from it leaves A, and the
        // variation on show before stays as slot B left it.
        key = abDisplaced.key;
        abShowingPrevious = false;
    }
    else if (variations.active >= 0 && variations.active < variations.size())
    {
        const auto a = (size_t) variations.active;
        // Moved: the lists are replaced just below.
        variations.parts[a] = std::move (parts);
        variations.controllers[a] = std::move (partControllers);
        variations.scores[a] = score;
        // The same test guards loading, so an entry whose snapshot has no sections is neither
        // refreshed nor applied.
        if (!variations.snapshots[a].formPlan.sections.empty())
            variations.snapshots[a] = snapshotGeneration (*this);
    }

    const auto k = (size_t) index;
    parts = variations.parts[k];
    partControllers = variations.controllers[k];
    score = variations.scores[k];
    if (!variations.snapshots[k].formPlan.sections.empty())
        applyGenerationSnapshot (variations.snapshots[k]);
    // Set before the list text is built, because variationList places the star by comparing with
    // active.
    variations.active = index;
    report = (variations.reports[k] + variationList (variations)).toStdString();
    rewriteShownFiles (*this);
}

double CantabelProcessor::variationScore (int index) const
{
    return index >= 0 && index < variations.size() ? variations.scores[(size_t) index].total : 0.0;
}
