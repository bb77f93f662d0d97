/*
 * Times the scoring of a synthetic 45-part, 32-bar piece and the building of a report on it. Both
 * benchmarks take notes and form from the same two builders, which use plain arithmetic and no
 * random numbers, so each run measures the same input. The report case first fills a processor
 * with parts, melody, controllers, timeline and score, and times only the report.
 */
#include "form/BarMap.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/score/GenerationReport.h"
#include "orchestration/score/OrchestrationScore.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
FormPlan benchPlan()
{
    FormPlan plan;
    plan.name = "Sonata";
    // Four sections of 8 bars give the 32 bars that benchParts fills. The third argument comes out
    // as 1, 0, 2 and 1 for the four sections in turn.
    for (int i = 0; i < 4; ++i)
        plan.sections.push_back (makeSection (i == 0 ? "A" : (i == 1 ? "B" : (i == 2 ? "Desarrollo" : "Coda")), 8,
                                              i == 1 ? 0 : 1 + (i == 2), 0));
    return plan;
}

// 45 parts over 32 bars of 4/4: one to eight notes a bar by part, in the
// part's register, the guide in quarters.
std::vector<NoteList> benchParts()
{
    std::vector<NoteList> parts (45);
    for (int part = 0; part < 45; ++part)
    {
        const auto* info = partInfo (part);
        // The span is used as a modulus below, so it is kept at 1 or more for a part whose lowest
        // and highest notes are equal.
        const int low = info->lowNote, span = std::max (1, info->highNote - info->lowNote);
        const int perBar = part == 16 ? 4 : 1 + part % 8;
        for (int bar = 0; bar < 32; ++bar)
            for (int k = 0; k < perBar; ++k)
            {
                Note n;
                n.pitch = low + (part * 5 + bar * 3 + k * 7) % span;
                // Integer division keeps the notes inside the bar: with 7 to a bar each lasts 274
                // ticks, and 2 ticks stay free at the end.
                n.start = bar * 1920 + k * (1920 / perBar);
                n.length = 1920 / perBar;
                n.velocity = 50 + (part + bar + k) % 60;
                n.part = part;
                parts[(size_t) part].push_back (n);
            }
    }
    return parts;
}

} // namespace

// The score of one part list; a generation scores four.
static void BM_ScoreOrchestration45Parts32Bars (benchmark::State& state)
{
    const auto parts = benchParts();
    const auto plan = benchPlan();
    for (auto _ : state)
        benchmark::DoNotOptimize (scoreOrchestration (parts, 4, plan, 480, 4, 4));
}
BENCHMARK (BM_ScoreOrchestration45Parts32Bars)->Unit (benchmark::kMicrosecond);

// The whole report, the project weight line included.
static void BM_GenerationReport45Parts32Bars (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    p.formPlan = benchPlan();
    p.parts = benchParts();
    p.melody.notes = p.parts[16]; // the project carries the melody too
    p.partControllers.assign (45, {});
    // The timeline is derived from formPlan and the score from parts and formPlan, so those are
    // filled in first.
    p.setPlaybackTimeline (buildSectionTimeline (p.formPlan, 112, 4, 4, 480, 0, false));
    p.score = scoreOrchestration (p.parts, 4, p.formPlan, 480, 4, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize (buildGenerationReport (p, 68.6));
}
BENCHMARK (BM_GenerationReport45Parts32Bars)->Unit (benchmark::kMillisecond);
