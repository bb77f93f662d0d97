/*
 * Times developMelody alone: the melody, the fitted form and its bar map are built once before the
 * loop, and each iteration develops the same guide again.
 */
#include "form/BarMap.h"
#include "form/FormFitting.h"
#include "form/FormTemplates.h"
#include "orchestration/development/MelodicDevelopment.h"
#include "orchestration/pipeline/GenerationHelpers.h"

#include <benchmark/benchmark.h>

// One development of the guide over a 160-bar form: it runs twice in every
// "Generar" (harmoniser and part writer).
static void BM_DevelopMelody160Bars (benchmark::State& state)
{
    Melody m;
    static constexpr int steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    // The figure rises a tone in every second group of 16, and every third note starts 120 ticks
    // late. Note 16 gets pitch 60 + 0 + 2 = 62 and starts at 7680 + 120 = 7800.
    for (int i = 0; i < 64; ++i)
        m.notes.push_back ({ 60 + steps[i % 8] + (i / 16 % 2) * 2, i * 480 + (i % 3 == 1 ? 120 : 0), 400, 90, 0, 0 });
    m.bars = 16;
    m.themes = { NoteList (m.notes.begin(), m.notes.begin() + 16) };
    FormPlan plan = fitFormToBars (templateForStyleAt (1, 6), 160);
    plan.seed = 1;
    if (planTotalBars (plan) != 160)
    {
        state.SkipWithError ("the form is not 160 bars long");
        return;
    }
    const auto map = buildBarMap (plan, 480, 4, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize (developMelody (m, plan, map, 0, 1));
}
BENCHMARK (BM_DevelopMelody160Bars)->Unit (benchmark::kMicrosecond);
