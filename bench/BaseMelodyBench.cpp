#include "form/BaseMelodyGenerator.h"
#include "form/ContrastingMelodies.h"
#include "form/LearnedStyle.h"

#include <benchmark/benchmark.h>

namespace
{
// A melody of the given bars in 4/4, evenly spaced notes of a rising and
// falling line in D major: themes of it are 8-bar phrases from 6 bars on.
Melody lineOf (int bars, int notesPerBar)
{
    Melody m;
    m.root = 2;
    const int steps[] = { 0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2 };
    const int length = 1920 / notesPerBar;
    for (int i = 0; i < bars * notesPerBar; ++i)
    {
        Note n;
        n.pitch = 62 + steps[i % 14];
        n.start = i * length;
        n.length = length;
        m.notes.push_back (n);
    }
    return m;
}

// What a generation, an import or a capture runs: two themes of 8 x 6 candidates.
void contrastingThemes (benchmark::State& state)
{
    resetLearnedStyle();
    if (state.range (2) != 0)
        learnStyleFromNotes (lineOf (100, 4).notes, 480); // full influence
    const auto melody = lineOf ((int) state.range (0), (int) state.range (1));
    uint32_t seed = 1u;
    for (auto _ : state)
    {
        auto themes = generateContrastingMelodies (melody, 4, seed++, 2);
        benchmark::DoNotOptimize (themes);
    }
    resetLearnedStyle();
}
BENCHMARK (contrastingThemes)
    ->ArgNames ({ "bars", "notesPerBar", "learned" })
    ->Args ({ 2, 4, 0 })
    ->Args ({ 8, 2, 0 })
    ->Args ({ 8, 4, 0 })
    ->Args ({ 8, 8, 1 })
    ->Args ({ 64, 4, 1 })
    ->Unit (benchmark::kMillisecond);

// The "Generar base" button: 12 candidates.
void baseMelody (benchmark::State& state)
{
    resetLearnedStyle();
    BaseMelodySettings settings;
    settings.phraseBars = 8;
    settings.density = (int) state.range (0);
    uint32_t seed = 1u;
    for (auto _ : state)
    {
        auto notes = generateBaseMelody (settings, seed++, 480, 12);
        benchmark::DoNotOptimize (notes);
    }
}
BENCHMARK (baseMelody)->ArgName ("density")->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
} // namespace
