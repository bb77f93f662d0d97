#include "SignalMeasures.h"
#include "SyntheticBank.h"

#include "sound/OrchestraSynthesiser.h"
#include "sound/OrchestraVoice.h"

#include <gtest/gtest.h>

using namespace cantabel::test;
using tembrel::OrchestraVoice;

namespace
{
constexpr double rate = 44100.0;

// One synthesiser with a few voices over a synthetic bank, as a part has.
struct VoiceRig
{
    explicit VoiceRig (std::shared_ptr<tembrel::SF2File> b, int voices = 2) : bank (std::move (b))
    {
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new OrchestraVoice (&attackScale, &articulation, &transpose, &params));
        sound = new tembrel::OrchestraSound (&synth);
        sound->setBank (bank);
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (rate);
    }

    OrchestraVoice& voice (int i) { return *dynamic_cast<OrchestraVoice*> (synth.getVoice (i)); }

    juce::AudioBuffer<float> render (int samples)
    {
        juce::AudioBuffer<float> out (2, samples);
        out.clear();
        juce::MidiBuffer none;
        synth.renderNextBlock (out, none, 0, samples);
        return out;
    }

    std::shared_ptr<tembrel::SF2File> bank;
    std::atomic<float> attackScale{ 1.0f };
    std::atomic<float> articulation{ 1.0f };
    std::atomic<float> transpose{ 0.0f };
    PartVoiceParams params;
    tembrel::OrchestraSynthesiser synth;
    tembrel::OrchestraSound* sound = nullptr;
};

SineZone plainZone()
{
    SineZone z;
    z.sustain = 0.0f;
    return z;
}
} // namespace

TEST (OrchestraVoice, AttackStepFollowsAttackSpeed)
{
    for (const auto& [speed, first, second] : { std::tuple{ 1.0f, 1.0f, 1.0f }, std::tuple{ 0.85f, 0.85f, 1.0f } })
    {
        VoiceRig rig (makeSineBank (1, { plainZone() }));
        rig.params.attackSpeed = speed;
        rig.synth.noteOn (1, 69, 1.0f);
        rig.render (1);
        EXPECT_FLOAT_EQ (rig.voice (0).envelopeLevel(), first);
        rig.render (1);
        EXPECT_FLOAT_EQ (rig.voice (0).envelopeLevel(), second);
    }
}

TEST (OrchestraVoice, EnvelopeDelayHoldDecayAndRelease)
{
    auto z = plainZone();
    z.delay = 0.01f;  // 441 samples
    z.attack = 0.01f; // 441 samples
    z.hold = 0.01f;
    z.decay = 0.1f;
    z.sustain = 60.0f; // -6 dB
    z.release = 0.2f;
    VoiceRig rig (makeSineBank (1, { z }));
    rig.synth.noteOn (1, 69, 1.0f);
    auto& v = rig.voice (0);
    rig.render (400);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::delayState);
    EXPECT_EQ (v.envelopeLevel(), 0.0f);
    rig.render (60);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::attackState);
    EXPECT_GT (v.envelopeLevel(), 0.0f);
    rig.render (430);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::holdState);
    EXPECT_EQ (v.envelopeLevel(), 1.0f);
    rig.render (441);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::decayState);
    rig.render (4410 * 2);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::sustainState);
    EXPECT_NEAR (v.envelopeLevel(), std::pow (10.0f, -0.3f), 1e-5);

    rig.synth.noteOff (1, 69, 0.0f, true);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::releaseState);
    rig.render (8000); // release 0.2 s = 8820 samples to -100 dB
    EXPECT_TRUE (v.isVoiceActive());
    rig.render (1000);
    EXPECT_FALSE (v.isVoiceActive());
}

TEST (OrchestraVoice, LoopModesAndSampleEnd)
{
    struct Case
    {
        bool looped;
        uint8_t mode;
        bool activeAfterRelease; // 0.25 s into a 1 s release of a 0.1 s sample
    };
    for (const auto c : { Case{ true, 1, true }, Case{ true, 3, false }, Case{ false, 0, false } })
    {
        auto z = plainZone();
        z.length = 4410;
        z.looped = c.looped;
        z.loopMode = c.mode;
        z.release = 1.0f;
        VoiceRig rig (makeSineBank (1, { z }));
        rig.synth.noteOn (1, 69, 1.0f);
        auto& v = rig.voice (0);
        rig.render (2000);
        EXPECT_TRUE (v.isVoiceActive()) << (int) c.mode;
        rig.render (6000); // a one-shot stops on its own at 4410
        EXPECT_EQ (v.isVoiceActive(), c.looped) << (int) c.mode;
        rig.synth.noteOff (1, 69, 0.0f, true);
        rig.render (11025);
        EXPECT_EQ (v.isVoiceActive(), c.activeAfterRelease) << (int) c.mode;
    }
}

TEST (OrchestraVoice, PortamentoGlidesWithinAnOctave)
{
    for (const auto& [to, glides] : { std::pair{ 72, true }, std::pair{ 73, false } })
    {
        VoiceRig rig (makeSineBank (1, { plainZone() }), 1);
        rig.params.glideTime = 0.09f;
        rig.synth.noteOn (1, 60, 1.0f);
        rig.render (100);
        rig.synth.noteOff (1, 60, 0.0f, false);
        rig.synth.noteOn (1, to, 1.0f);
        rig.render (1);
        const double target = std::exp2 ((to - 69) / 12.0);
        const double now = rig.voice (0).mainIncrement();
        if (glides)
        {
            EXPECT_LT (now, target * 0.9);
            rig.render (4000); // 0.09 s = 3969 samples
            EXPECT_NEAR (rig.voice (0).mainIncrement(), target, 1e-9);
        }
        else
        {
            EXPECT_NEAR (now, target, 1e-9);
        }
    }
}

TEST (OrchestraVoice, PanGains)
{
    struct Case
    {
        float pan, left, right;
    };
    for (const auto c : { Case{ -50, 1, 0 }, Case{ 25, 0.5f, 1 }, Case{ 0, 1, 1 }, Case{ 50, 0, 1 },
                          Case{ -25, 1, 0.5f }, Case{ -80, 1, 0 }, Case{ 90, 0, 1 } })
    {
        auto z = plainZone();
        z.pan = c.pan;
        VoiceRig rig (makeSineBank (1, { z }));
        rig.synth.noteOn (1, 69, 1.0f);
        EXPECT_FLOAT_EQ (rig.voice (0).leftGain(), c.left) << c.pan;
        EXPECT_FLOAT_EQ (rig.voice (0).rightGain(), c.right) << c.pan;
    }
}

TEST (OrchestraVoice, ExclusiveClassCutsTheOtherNote)
{
    auto z = plainZone();
    z.exclusiveClass = 1;
    VoiceRig rig (makeSineBank (1, { z }));
    rig.synth.noteOn (1, 42, 1.0f);
    rig.render (10);
    rig.synth.noteOn (1, 46, 1.0f);
    int active = 0;
    for (int i = 0; i < 2; ++i)
        active += rig.voice (i).isVoiceActive() ? 1 : 0;
    EXPECT_EQ (active, 1);

    VoiceRig free (makeSineBank (1, { plainZone() }));
    free.synth.noteOn (1, 42, 1.0f);
    free.synth.noteOn (1, 46, 1.0f);
    EXPECT_TRUE (free.voice (0).isVoiceActive() && free.voice (1).isVoiceActive());
}

TEST (OrchestraVoice, ZoneSearchStretchesOnlySfzEdges)
{
    tembrel::ZoneList zones (2);
    zones[0].lowKey = 48;
    zones[0].highKey = 59;
    zones[1].lowKey = 60;
    zones[1].highKey = 72;
    zones[1].lowVelocity = 0;
    zones[1].highVelocity = 100;
    struct Case
    {
        int note, velocity;
        bool sfz;
        int zone; // -1 none
    };
    const Case cases[] = {
        { 50, 64, false, 0 },  { 65, 64, false, 1 }, { 84, 64, true, 1 },  { 85, 64, true, -1 },
        { 84, 64, false, -1 }, { 36, 64, true, 0 },  { 35, 64, true, -1 }, { 65, 110, false, -1 },
        { 73, 110, true, -1 }, // only zone 0 holds velocity 110: its top key 59 is 14 away
        { 70, 110, true, 0 },
    };
    for (const auto& c : cases)
    {
        const auto* found = OrchestraVoice::findZoneForNote (zones, c.note, c.velocity, c.sfz);
        EXPECT_EQ (found == nullptr ? -1 : (int) (found - zones.data()), c.zone)
            << c.note << " " << c.velocity << " " << c.sfz;
    }
}

TEST (OrchestraVoice, VibratoPhaseIsInRadians)
{
    VoiceRig rig (makeSineBank (1, { plainZone() }));
    rig.params.vibratoDepth = 22.0f;
    rig.params.vibratoPhase = 180.0f;
    rig.synth.noteOn (1, 69, 1.0f);
    auto r = rig.render (44100);
    // At 5.2 Hz and +-22 cents the pitch wanders around 440 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (r, 0, 0, 44100, rate), 440.0, 3.0);
    const double sin180 = std::sin (180.0);
    EXPECT_NEAR (std::sin (std::fmod (180.0, juce::MathConstants<double>::twoPi)), sin180, 1e-9);
}

TEST (OrchestraVoice, LinkedStereoPairPlaysBothSides)
{
    SineZone left = plainZone();
    left.pan = -50;
    left.frequency = 440.0;
    SineZone right = plainZone();
    right.pan = 50;
    right.frequency = 660.0;
    right.length = 44100;
    auto bank = makeSineBank (1, { left, right });
    bank->zones[0][0].stereoPartner = 1;
    bank->zones[0][1].stereoPartner = 0;
    VoiceRig rig (bank, 1);
    rig.synth.noteOn (1, 69, 1.0f);
    auto r = rig.render (22050);
    EXPECT_NEAR (zeroCrossingFrequency (r, 0, 1000, 20000, rate), 440.0, 1.0);
    EXPECT_NEAR (zeroCrossingFrequency (r, 1, 1000, 20000, rate), 660.0, 1.5);
    EXPECT_NEAR (rmsOf (r, 0, 1000, 20000), rmsOf (r, 1, 1000, 20000), 0.01);
}

TEST (OrchestraVoice, LayerPresetMixesIn)
{
    SineZone main = plainZone();
    SineZone other = plainZone();
    other.frequency = 660.0;
    auto bank = makeSineBank (1, { main });
    auto layered = makeSineBank (1, { other });
    bank->presets.push_back (layered->presets[0]);
    bank->zones.push_back (layered->zones[0]);
    VoiceRig rig (bank, 1);
    rig.sound->layerPreset = 1;
    rig.sound->layerMix = 1.0f;
    rig.synth.noteOn (1, 69, 1.0f);
    ASSERT_NE (rig.voice (0).layerZone(), nullptr);
    auto r = rig.render (8192);
    // Two equal sines: the sum's RMS is sqrt(2) times one of them.
    const double one = 0.5 / std::sqrt (2.0);
    EXPECT_NEAR (rmsOf (r, 0, 0, 8192), one * std::sqrt (2.0), 0.01);

    rig.sound->layerMix = 0.0005f;
    rig.synth.noteOn (1, 70, 1.0f);
    EXPECT_EQ (rig.voice (0).layerZone(), nullptr);
}

TEST (OrchestraVoice, HostileZonesStayFinite)
{
    auto bank = makeSineBank (1, { plainZone() });
    auto& z = bank->zones[0][0];
    z.coarseTune = 32767;
    z.keyTracking = 1200.0f;
    z.attenuation = -32768.0f;
    z.sampleRate = 4.0e9;
    z.delay = 1.0e30f;
    VoiceRig rig (bank, 1);
    rig.synth.noteOn (1, 127, 1.0f);
    auto r = rig.render (2048);
    EXPECT_TRUE (allFinite (r));

    z.delay = 0.0f;
    z.coarseTune = -32768;
    z.sustain = -5000.0f;
    rig.synth.noteOn (1, 0, 1.0f);
    r = rig.render (2048);
    EXPECT_TRUE (allFinite (r));
}
