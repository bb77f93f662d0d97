#include "tests/sound/SyntheticBank.h"

#include "sound/libsound/BankReader.h"
#include "sound/libsound/OrchestraSynthesiser.h"
#include "sound/libsound/OrchestraVoice.h"
#include "sound/libsound/PartVoiceParams.h"

#include <benchmark/benchmark.h>

namespace
{
// Sixteen sustained notes with the strings' vibrato (22 cents at 5.4 Hz),
// one 512-sample block at a time at 48 kHz. The first argument picks the
// loop: 0 every sample through the checked loop, 1 the side-by-side one;
// compare their items (note samples) per second in the same run.
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int notes = 16;
const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct VibratoRig
{
    VibratoRig (std::shared_ptr<const tembrel::SF2File> bank, int preset, bool wide, double tremolo)
    {
        params.vibratoDepth = 22.0f;
        params.vibratoRate = 5.4f;
        params.tremoloDepth = (float) tremolo;
        for (int i = 0; i < notes; ++i)
        {
            auto* v = new tembrel::OrchestraVoice (nullptr, nullptr, nullptr, &params);
            v->setWideModulation (wide);
            synth.addVoice (v);
        }
        auto* sound = new tembrel::OrchestraSound (&synth);
        sound->setBank (std::move (bank));
        sound->preset = preset;
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (rate);
        for (int i = 0; i < notes; ++i)
            synth.noteOn (1, 43 + 2 * i, 0.8f);
    }

    void run (benchmark::State& state)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> out (2, block);
        juce::MidiBuffer none;
        for (auto _ : state)
        {
            out.clear();
            synth.renderNextBlock (out, none, 0, block);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
        int sounding = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        if (sounding != notes)
            state.SkipWithError ("not every note is sounding");
        state.SetItemsProcessed ((int64_t) state.iterations() * block * notes);
    }

    PartVoiceParams params;
    tembrel::OrchestraSynthesiser synth;
};

// Looped mono sines, long enough that no note reaches its loop end often.
void vibratoSines (benchmark::State& state)
{
    cantabel::test::SineZone zone;
    zone.length = 44100 * 2;
    zone.sustain = 0.0f;
    VibratoRig rig (cantabel::test::makeSineBank (1, { zone }), 0, state.range (0) != 0,
                    (double) state.range (1) / 100.0);
    rig.run (state);
}

// TimGM6mb's string ensemble, as a strings part plays it.
void vibratoTimGmStrings (benchmark::State& state)
{
    static const auto bank = []
    {
        auto b = std::make_shared<tembrel::SF2File>();
        juce::String error;
        return tembrel::readBank (*b, juce::File (timGm), error) ? b : std::shared_ptr<tembrel::SF2File>();
    }();
    if (bank == nullptr)
    {
        state.SkipWithError ("TimGM6mb.sf2 is not installed or unreadable");
        return;
    }
    int preset = -1;
    for (int p = 0; p < bank->presetCount() && preset < 0; ++p)
        if (bank->presets[(size_t) p].bank == 0 && bank->presets[(size_t) p].program == 48)
            preset = p;
    if (preset < 0)
    {
        state.SkipWithError ("no string ensemble in TimGM6mb.sf2");
        return;
    }
    VibratoRig rig (bank, preset, state.range (0) != 0, 0.0);
    rig.run (state);
}
} // namespace

BENCHMARK (vibratoSines)->ArgNames ({ "wide", "tremolo" })->ArgsProduct ({ { 0, 1 }, { 0, 35 } });
BENCHMARK (vibratoTimGmStrings)->ArgName ("wide")->Arg (0)->Arg (1);
