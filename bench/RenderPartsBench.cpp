/*
 * Measures playback at two levels: MultiSampler rendering blocks with many voices, and one
 * OrchestraVoice in a bare synthesiser. Both use generated sine banks, so no sound font has to be
 * installed. The notes are started before the timed loop and get no note-off, so the loop measures
 * sustained sound.
 */
#include "tests/sound/SyntheticBank.h"

#include "sound/MultiSampler.h"
#include "sound/libsound/OrchestraVoice.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

// Starts the given number of sustained notes spread over the 45 parts.
void startVoices (MultiSampler& sampler, int voices)
{
    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer midi;
    std::vector<int> parts;
    for (int i = 0; i < voices; ++i)
    {
        const int part = i % partCount;
        // MIDI has only 16 channels, so parts from index 15 up share channel 16, and the parts
        // list carries the real part of each event in the same order. Notes of one part lie 7
        // semitones apart: voice 50 is part 5 in round 1, pitch 36 + 7 + 0 = 43.
        midi.addEvent (juce::MidiMessage::noteOn (juce::jmin (16, part + 1), 36 + (i / partCount) * 7 + part % 5, 0.8f),
                       0);
        parts.push_back (part);
    }
    sampler.renderParts (out, midi, parts);
}

// Cost of one 512-sample block with 256 voices sounding at 44.1 kHz; the
// "share" counter is the time per block over the block's duration.
void renderParts256Voices (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    MultiSampler sampler (false);
    cantabel::test::SineZone zone;
    zone.length = 44100 * 2;
    sampler.installBank (cantabel::test::makeSineBank (4, { zone }));
    sampler.prepareSampler (rate, block);
    // Deals the bank's four presets out to the parts in turn.
    for (int p = 0; p < partCount; ++p)
        sampler.setPartProgram (p, p % 4);
    startVoices (sampler, voices);
    // Fewer voices than asked for would make the block look too cheap, so the run is marked as
    // failed.
    if (sampler.activeVoiceCount() != voices)
        state.SkipWithError ("not every voice is sounding");

    // As the processor's audio callback runs it.
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        sampler.renderParts (out, midi);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.counters["voices"] = sampler.activeVoiceCount();
    // The value is the seconds of audio rendered; rate and invert together turn it into time spent
    // per second of audio. A block of 512 samples lasts 11.6 ms, so 1.16 ms per block gives 0.1.
    state.counters["share"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The run with 0 voices shows the fixed cost of a block; subtract it from the others to get the
// cost of the voices.
BENCHMARK (renderParts256Voices)->Arg (0)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);

namespace
{
// One voice alone: the per-sample cost of the voice loop.
void orchestraVoiceBlock (benchmark::State& state)
{
    cantabel::test::SineZone zone;
    auto bank = cantabel::test::makeSineBank (1, { zone });
    tembrel::OrchestraSynthesiser synth;
    synth.addVoice (new tembrel::OrchestraVoice());
    auto* sound = new tembrel::OrchestraSound (&synth);
    sound->setBank (bank);
    synth.addSound (sound);
    synth.setCurrentPlaybackSampleRate (rate);
    synth.noteOn (1, 60, 0.8f);
    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        synth.renderNextBlock (out, none, 0, block);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // With a single voice, one item is one sample of that voice, so items per second is the speed
    // of its loop.
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}
} // namespace

BENCHMARK (orchestraVoiceBlock);

