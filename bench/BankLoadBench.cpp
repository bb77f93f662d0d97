#include "sound/SoundFontReader.h"

#include <benchmark/benchmark.h>

namespace
{
// Reading Debian's FluidR3 (148 MB) into a bank, page cache warm; compare
// with `fluidsynth` loading the same file.
void readFluidR3 (benchmark::State& state)
{
    const juce::File file ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!file.existsAsFile())
    {
        state.SkipWithError ("FluidR3_GM.sf2 is not installed");
        return;
    }
    for (auto _ : state)
    {
        tembrel::SF2File bank;
        juce::String error;
        if (!tembrel::readSf2 (bank, file, error))
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (bank.presets.data());
    }
}
} // namespace

BENCHMARK (readFluidR3)->Unit (benchmark::kMillisecond)->MinTime (2.0);
