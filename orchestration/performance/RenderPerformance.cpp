/*
 * Turns the written parts into performed ones in place and returns one controller list per part.
 * Swing moves the notes first, then the phrase arcs are set, and one context with its shared
 * generator serves the parts in index order. A part's onsets, lengths and articulations are
 * settled before its notes are sorted and trimmed, and the curves are drawn from the result.
 */
#include "orchestration/passes/PartCleanup.h"
#include "orchestration/performance/PerformanceStages.h"
#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>

std::vector<ControllerList> renderPerformance (std::vector<NoteList>& parts, Style style, const FormPlan& plan,
                                               int32_t ppq, int32_t numerator, int32_t tempo, int32_t denominator,
                                               const std::array<int32_t, partCount>& articulations)
{
    // Missing lists are added empty, and the loop skips them. The controllers are sized
    // afterwards, so both vectors share the same indices.
    if (parts.size() < 16)
        parts.resize (16);
    std::vector<ControllerList> controllers (parts.size());

    auto context = buildPerformanceContext (style, plan, ppq, numerator, tempo, denominator);
    if (style == 17 || style == 18)
        for (auto& part : parts)
            applySwing (part, context);
    // Runs after the swing so that the arcs see the moved guide, and before the loop because it
    // also fills the grid values.
    setPhraseArcs (context, parts.size() > (size_t) melodyGuidePart ? &parts[(size_t) melodyGuidePart] : nullptr);

    for (size_t p = 0; p < parts.size(); ++p)
    {
        auto& notes = parts[p];
        if (notes.empty())
            continue;
        const int32_t setting = p < articulations.size() ? articulations[p] : 0;
        auto part = preparePart (notes, (int) p, setting, context.ppq);
        computeOnsetOffsets (part);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            shapeOnsetAndVelocity (context, part, notes, i);
            shapeLengthAndArticulation (context, part, notes, i);
        }
        const bool struck = part.performance == classPercussion || part.performance == classTimpani;
        if (!struck)
        {
            smoothArticulations (context, part, notes);
            markLegato (context, part, notes);
            addStringTremolo (context, part, notes);
        }
        // Shifted onsets can change the order of the notes, so they are sorted before repeats are
        // looked for.
        sortPerformedNotes (part, notes);
        trimRepeatedPitches (notes, context);

        const int eventPart = std::clamp (notes.front().part, 0, (int) parts.size() - 1);
        // Parts with a lower index are already performed when the curves read them; those with a
        // higher index are not yet.
        controllers[p] = part.performance == classPercussion
                             ? percussionExpression (context, notes, eventPart)
                             : partControllerCurves (context, part, notes, parts, eventPart);
    }

    for (auto& list : controllers)
        smoothControllerRamps (list, context.ppq);
    return controllers;
}
