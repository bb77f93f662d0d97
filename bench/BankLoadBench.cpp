#include "tests/sound/Sf2Builder.h"

#include "sound/libsound/SoundFontReader.h"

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

// One instrument of 65000 zones on one left half whose partner is missing,
// played by 1 or 16 preset zones: a file of about half a megabyte. Pairing
// the halves by searching took 20 s and 247 s; the goal for the first is
// well under 100 ms (the second builds a million zones).
void readManyUnpairedHalves (benchmark::State& state)
{
    cantabel::test::Sf2Builder b;
    b.sampleData.assign (2000, 0);
    b.samples.push_back ({ "L", 0, 1000, 0, 0, 44100, 60, 0, 1, 4 });
    b.samples.push_back ({ "M", 1000, 2000, 0, 0, 44100, 60, 0, 0, 1 });
    b.instruments.push_back ({ "muchas", std::vector<cantabel::test::Sf2Builder::Zone> (65000, { { 53, 0 } }) });
    b.presets.push_back (
        { "Izquierda", 0, 0, std::vector<cantabel::test::Sf2Builder::Zone> ((size_t) state.range (0), { { 41, 0 } }) });
    const auto file = juce::File::createTempFile ("sf2");
    b.writeTo (file);
    for (auto _ : state)
    {
        tembrel::SF2File bank;
        juce::String error;
        if (!tembrel::readSf2 (bank, file, error))
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (bank.zones.data());
    }
    state.counters["bytes"] = (double) file.getSize();
    file.deleteFile();
}
} // namespace

BENCHMARK (readManyUnpairedHalves)->Arg (1)->Arg (16)->Unit (benchmark::kMillisecond);
BENCHMARK (readFluidR3)->Unit (benchmark::kMillisecond)->MinTime (2.0);
