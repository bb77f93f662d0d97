#include "form/FormTemplates.h"
#include "orchestration/pipeline/GenerationHelpers.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace
{
Melody benchMelody (int bars)
{
    Melody m;
    static constexpr int steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    for (int i = 0; i < bars * 4; ++i)
        m.notes.push_back ({ 60 + steps[i % 8] + (i / 16 % 2) * 2, i * 480, 480, 90, 0, 0 });
    m.bars = bars;
    return m;
}

void runGeneration (benchmark::State& state, int bars, bool whole)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    p.melody = benchMelody (bars);
    p.melodiaCompleta = whole;
    for (auto _ : state)
        benchmark::DoNotOptimize (p.generateOrchestration (20240611));
}
} // namespace

// A 32-bar melody taken whole, and a template form fitted to 160 bars.
static void BM_Generation32BarMelody (benchmark::State& state)
{
    runGeneration (state, 32, true);
}
BENCHMARK (BM_Generation32BarMelody)->Unit (benchmark::kMillisecond);

static void BM_Generation160BarForm (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    p.melody = benchMelody (16);
    p.duracionFija = 0;
    p.style = 1;     // Clasico Vienes: its longest template
    p.structure = 6; // reaches the 160-bar ceiling with this seed
    constexpr int seed = 1;
    if (!p.generateOrchestration (seed) || planTotalBars (p.formPlan) != 160)
    {
        state.SkipWithError ("the form is not 160 bars long");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (p.generateOrchestration (seed));
}
BENCHMARK (BM_Generation160BarForm)->Unit (benchmark::kMillisecond);

// "Generar" on a 32-bar melody taken whole, once per style (the argument):
// the clock pinned after a first generation, so that the undo snapshot and
// the A side copy a real piece.
static void preparePiece (CantabelProcessor& p, int style)
{
    p.melody = benchMelody (32);
    p.melodiaCompleta = true;
    p.style = style;
    p.generationClock = [] { return (int64_t) 20240611; };
    p.generatePiece();
}

static void BM_Generation32BarsPerStyle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    preparePiece (p, (int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (p.generatePiece());
}
BENCHMARK (BM_Generation32BarsPerStyle)->DenseRange (0, 22)->Unit (benchmark::kMillisecond);

// "Crear variaciones" (four runs) on the same piece, to set beside it.
static void BM_Variations32BarsPerStyle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    preparePiece (p, (int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (p.generateVariations (4));
}
BENCHMARK (BM_Variations32BarsPerStyle)->DenseRange (0, 22)->Unit (benchmark::kMillisecond);

// Choosing another variation and the A/B button, each with the files
// written again.
static void BM_SelectVariation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    preparePiece (p, 4);
    p.generateVariations (4);
    int next = 0;
    for (auto _ : state)
    {
        next = (p.variations.active + 1) % p.variations.size();
        p.selectVariation (next);
    }
}
BENCHMARK (BM_SelectVariation)->Unit (benchmark::kMillisecond);

static void BM_ToggleAB (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    preparePiece (p, 4);
    p.generatePiece();
    for (auto _ : state)
        benchmark::DoNotOptimize (p.toggleAB());
}
BENCHMARK (BM_ToggleAB)->Unit (benchmark::kMillisecond);

// A template form of about 32 bars per style (the fixed duration nearest to
// it): the melody developed over every section.
static void BM_Generation32BarTemplateForm (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    p.melody = benchMelody (8);
    p.style = (int) state.range (0);
    // The style's shortest template reaches 32 bars where a long one cannot.
    const auto templates = templatesForStyle (p.style);
    for (size_t i = 1; i < templates.size(); ++i)
        if (planTotalBars (templates[i]) < planTotalBars (templates[(size_t) p.structure]))
            p.structure = (int) i;
    constexpr int seed = 7;
    int bestSeconds = 0, bestDistance = 1 << 30;
    for (int seconds = 10; seconds <= 200 && bestDistance > 0; ++seconds)
    {
        p.duracionFija = seconds;
        const int distance = p.generateOrchestration (seed) ? std::abs (planTotalBars (p.formPlan) - 32) : 1 << 30;
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestSeconds = seconds;
        }
    }
    if (bestDistance > 4)
    {
        state.SkipWithError ("no fixed duration gives about 32 bars");
        return;
    }
    p.duracionFija = bestSeconds;
    for (auto _ : state)
        benchmark::DoNotOptimize (p.generateOrchestration (seed));
}
BENCHMARK (BM_Generation32BarTemplateForm)->DenseRange (0, 22)->Unit (benchmark::kMillisecond);

// "Generar" on a long melody taken whole: the time should grow in step with
// the bars. The slope counter is log(t3200 / t800) / log 4 over the medians
// of a few runs of each; 1 is linear.
static void BM_GenerationLongMelody (benchmark::State& state)
{
    runGeneration (state, (int) state.range (0), true);
    state.counters["bars"] = (double) state.range (0);
}
BENCHMARK (BM_GenerationLongMelody)->Arg (800)->Arg (3200)->Arg (4096)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_GenerationSlope (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    const auto secondsFor = [] (int bars)
    {
        CantabelProcessor p;
        p.melody = benchMelody (bars);
        p.melodiaCompleta = true;
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (p.generateOrchestration (20240611));
            runs.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        std::sort (runs.begin(), runs.end());
        return runs[1];
    };
    double shortRun = 0.0, longRun = 0.0;
    for (auto _ : state)
    {
        shortRun = secondsFor (800);
        longRun = secondsFor (3200);
    }
    state.counters["seconds800"] = shortRun;
    state.counters["seconds3200"] = longRun;
    state.counters["slope"] = shortRun > 0.0 ? std::log (longRun / shortRun) / std::log (4.0) : 0.0;
}
BENCHMARK (BM_GenerationSlope)->Unit (benchmark::kSecond)->Iterations (1);
