/*
 * Times harmonizeMelody on two long forms, a 200-bar sonata in 2/4 and a 156-bar blues in 4/4.
 * Melody and plan are built before the loop with fixed seeds, so each iteration harmonises
 * identical input and the figures for different styles can be compared.
 */
#include "form/FormPlan.h"
#include "orchestration/development/HarmonizeMelody.h"

#include <benchmark/benchmark.h>

namespace
{
// A 16-bar melody in eighths.
Melody eighthsMelody (int32_t num, int32_t den, int32_t bars)
{
    Melody m;
    m.ppq = 480;
    m.timeNum = num;
    m.timeDen = den;
    m.bars = bars;
    m.bpm = 100;
    m.root = 0;
    // Ticks per bar from the metre: 2/4 gives 480 * 2 * 4 / 4 = 960 and 4/4 gives 1920. Sixteen
    // bars of 2/4 therefore hold 64 eighths, four passes of the contour.
    const int32_t barTicks = 480 * num * 4 / den;
    const int contour[] = { 0, 2, 4, 5, 7, 5, 4, 2, 0, -1, 0, 4, 7, 9, 7, 4 };
    for (int32_t t = 0, k = 0; t < bars * barTicks; t += 240, ++k)
        m.notes.push_back (Note{ 67 + contour[k % 16], t, 240, 90, 16, 0 });
    return m;
}

FormPlan twoHundredBars()
{
    FormPlan plan;
    plan.name = "Sonata";
    plan.seed = 1234;
    // The lengths add up to 200: 32 + 16 + 32 + 40 + 32 + 32 + 16.
    plan.sections = { makeSection ("Expo", 32, 1, 0),   makeSection ("Transicion", 16, 1, 7),
                      makeSection ("Expo B", 32, 1, 7), makeSection ("Desarrollo", 40, 2, 9),
                      makeSection ("Recap", 32, 1, 0),  makeSection ("Recap B", 32, 2, 0),
                      makeSection ("Coda", 16, 1, 0) };
    return plan;
}

FormPlan bluesOf (int32_t bars)
{
    FormPlan plan;
    plan.name = "Blues de 12 compases";
    plan.seed = 99;
    // Whole choruses only: 156 bars give 13, and a length that is not a multiple of 12 is rounded
    // up.
    for (int32_t b = 0; b < bars; b += 12)
        plan.sections.push_back (makeSection ("Chorus", 12, 1, 0));
    return plan;
}
} // namespace

static void harmonize200BarsIn24 (benchmark::State& state)
{
    const auto melody = eighthsMelody (2, 4, 16);
    const auto plan = twoHundredBars();
    const auto style = (int32_t) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (harmonizeMelody (melody, style, 0, plan));
}
BENCHMARK (harmonize200BarsIn24)->Arg (1)->Arg (2)->Arg (4)->Arg (17)->Unit (benchmark::kMillisecond);

static void harmonize156BarBlues (benchmark::State& state)
{
    const auto melody = eighthsMelody (4, 4, 12);
    const auto plan = bluesOf (156);
    for (auto _ : state)
        benchmark::DoNotOptimize (harmonizeMelody (melody, 18, 0, plan));
}
BENCHMARK (harmonize156BarBlues)->Unit (benchmark::kMillisecond);
