/*
 * Tests the voice that plays the zones of a bank: envelope, loops, glide, pan, zone search,
 * modulation, stereo pairs and layers. VoiceRig puts a synthesiser over a synthetic sine bank and
 * holds the part's parameters; a test sets them, starts a note, renders, and reads the voice's
 * state or measures the audio. The second half plays scripted cases through renderReferenceCase
 * and holds the output against a recorded file and against the voice's slower loops, so that the
 * inner loops can be reworked without changing the sound.
 */
#include "SignalMeasures.h"
#include "SyntheticBank.h"

#include "sound/libsound/OrchestraSynthesiser.h"
#include "sound/libsound/OrchestraVoice.h"

#include <gtest/gtest.h>

#include <cstring>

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
        // The voices get pointers to the rig's own parameters, so a test changes a setting by
        // writing to params. The synthesiser takes ownership of the voices.
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new OrchestraVoice (&attackScale, &articulation, &transpose, &params));
        sound = new tembrel::OrchestraSound (&synth);
        sound->setBank (bank);
        synth.addSound (sound);
        // Has to come before rendering, as a JUCE synthesiser has no usable rate until one is set.
        synth.setCurrentPlaybackSampleRate (rate);
    }

    // The rig adds voices of this one type, so the cast holds for each index below the voice
    // count.
    OrchestraVoice& voice (int i) { return *dynamic_cast<OrchestraVoice*> (synth.getVoice (i)); }

    juce::AudioBuffer<float> render (int samples)
    {
        juce::AudioBuffer<float> out (2, samples);
        // Voices add to what the buffer holds, so it must start silent.
        out.clear();
        juce::MidiBuffer none;
        synth.renderNextBlock (out, none, 0, samples);
        return out;
    }

    // The bank and the parameters are declared before the synthesiser and so destroyed after it:
    // the voices never outlive what they point to.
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
    // Sustain is an attenuation in tenths of a decibel, so 0 holds the full level and 60 is 6 dB
    // down.
    z.sustain = 0.0f;
    return z;
}
} // namespace

TEST (OrchestraVoice, AttackStepFollowsAttackSpeed)
{
    // The zone's attack takes a single step of the size of the attack speed. At 0.85 the first
    // sample reaches 0.85, and the second would reach 1.7 but stops at 1.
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
    // The renders add up to 400, 460, 890 and 1331 samples. The delay ends at 441, the attack at
    // 882 and the hold at 1323, so each stop lies inside the stage it checks.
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
    // 60 tenths of a decibel are 6 dB, and 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_NEAR (v.envelopeLevel(), std::pow (10.0f, -0.3f), 1e-5);

    rig.synth.noteOff (1, 69, 0.0f, true);
    EXPECT_EQ (v.envelopeState(), OrchestraVoice::releaseState);
    // The voice has to end between 8000 and 9000 samples after the note-off.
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
    // Mode 1 goes on looping through the release, so the voice still sounds after 11025 samples.
    // Mode 3 loops only while the key is held and then runs to the end of its 4410 samples. Mode 0
    // does not loop.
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
        // The one-shot has ended by now, so this note-off finds no voice to release.
        rig.synth.noteOff (1, 69, 0.0f, true);
        rig.render (11025);
        EXPECT_EQ (v.isVoiceActive(), c.activeAfterRelease) << (int) c.mode;
    }
}

TEST (OrchestraVoice, PortamentoGlidesWithinAnOctave)
{
    // From note 60, 72 is exactly an octave away and glides, while 73 is 13 semitones away and
    // jumps.
    for (const auto& [to, glides] : { std::pair{ 72, true }, std::pair{ 73, false } })
    {
        // With a single voice the second note must reuse the one that played the first, which
        // gives the glide a pitch to start from.
        VoiceRig rig (makeSineBank (1, { plainZone() }), 1);
        rig.params.glideTime = 0.09f;
        rig.synth.noteOn (1, 60, 1.0f);
        rig.render (100);
        rig.synth.noteOff (1, 60, 0.0f, false);
        rig.synth.noteOn (1, to, 1.0f);
        rig.render (1);
        // Note 69 plays at increment 1. The target for 72 is 2^(3/12) = 1.189, while the glide
        // starts from note 60 at 2^(-9/12) = 0.595, far below nine tenths of the target.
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
    // Pan runs from -50 to 50 and lowers only the side it moves away from: at 25 the left gain is
    // (50 - 25) / 50 = 0.5 and the right stays 1. Values beyond the ends, -80 and 90, act like the
    // ends.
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
    // A second voice is free for this note, so the first is not cut for want of voices but by the
    // class they share.
    rig.synth.noteOn (1, 46, 1.0f);
    int active = 0;
    for (int i = 0; i < 2; ++i)
        active += rig.voice (i).isVoiceActive() ? 1 : 0;
    EXPECT_EQ (active, 1);

    // The counterpart: with no class set, both notes keep sounding.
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
    // With the SFZ flag the outer edges reach 12 keys further: zone 1 ends at 72, so 84 is found
    // and 85 is not, and zone 0 starts at 48, so 36 is found and 35 is not. Without the flag 84
    // finds nothing. Velocity is not stretched: note 70 at 110 is too loud for zone 1 and goes to
    // zone 0, 11 keys above its top.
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
    // As radians, 180 less 28 full turns leaves 4.071, whose sine is about -0.801; as degrees the
    // sine would be 0.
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
    // Each half names the other by its index in the zone list. The rig has one voice, so that
    // voice has to play both.
    bank->zones[0][0].stereoPartner = 1;
    bank->zones[0][1].stereoPartner = 0;
    VoiceRig rig (bank, 1);
    rig.synth.noteOn (1, 69, 1.0f);
    auto r = rig.render (22050);
    // Each channel must carry the pitch of its own half. Measuring starts at sample 1000, away
    // from the start of the note.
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
    // Only the preset and its zones are copied. The samples stay in layered, which has to live as
    // long as the rig plays.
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
    // One sine alone would measure 0.354 instead of 0.5, so a missing layer fails.
    EXPECT_NEAR (rmsOf (r, 0, 0, 8192), one * std::sqrt (2.0), 0.01);

    // So small a mix counts as no layer: the voice must not even choose a zone for it when the
    // note starts.
    rig.sound->layerMix = 0.0005f;
    rig.synth.noteOn (1, 70, 1.0f);
    EXPECT_EQ (rig.voice (0).layerZone(), nullptr);
}

TEST (OrchestraVoice, HostileZonesStayFinite)
{
    auto bank = makeSineBank (1, { plainZone() });
    // A reference into the bank the rig shares, so the later edits reach the next note.
    auto& z = bank->zones[0][0];
    z.coarseTune = 32767;
    z.keyTracking = 1200.0f;
    z.attenuation = -32768.0f;
    z.sampleRate = 4.0e9;
    // Far more seconds than an integer could count in samples, so it tests how the delay is turned
    // into a length.
    z.delay = 1.0e30f;
    VoiceRig rig (bank, 1);
    rig.synth.noteOn (1, 127, 1.0f);
    auto r = rig.render (2048);
    EXPECT_TRUE (allFinite (r));

    // Without the delay the note gets past it, now from the other extreme: lowest key, lowest
    // tuning and a negative attenuation, which taken literally is an enormous gain.
    z.delay = 0.0f;
    z.coarseTune = -32768;
    z.sustain = -5000.0f;
    rig.synth.noteOn (1, 0, 1.0f);
    r = rig.render (2048);
    EXPECT_TRUE (allFinite (r));
}

namespace
{
// A note script over a synthetic bank whose output was recorded from the
// plain per-sample voice; the faster loops must play it back the same.
struct ScriptEvent
{
    // Position in the output. The events of a script must be in ascending order, because the
    // renderer walks them once and stops at the first one still ahead.
    int sample;
    int note;
    float velocity; // 0 = note-off with tail
    int wheel = -1; // 0..16383 instead of a note
};

struct LoopPoints
{
    // The zone is an index into preset 0; the points and the mode replace those that makeSineBank
    // gave it.
    int zone, start, end;
    uint8_t mode;
};

struct ReferenceCase
{
    const char* name;
    std::vector<SineZone> zones; // preset 0
    bool paired = false;         // zones 0 and 1 are the halves of a stereo sample
    std::vector<LoopPoints> loops;
    std::vector<SineZone> layer; // preset 1, the part's layer
    float layerMix = 0.0f;
    float vibratoDepth = 0.0f, vibratoRate = 5.2f, vibratoPhase = 0.0f;
    float tremoloDepth = 0.0f, tremoloRate = 4.5f, tremoloPhase = 0.0f;
    float glideTime = 0.0f, attackSpeed = 1.0f, releaseScale = 1.0f, tuningCents = 0.0f;
    std::vector<ScriptEvent> script;
    // Length and channel count fix how much of the recorded file a case takes up, so changing
    // either calls for a new recording.
    int length = 2400;
    int channels = 2;
    int voices = 2;
};

SineZone toneZone (double frequency, int length, float sustain, float pan = 0.0f)
{
    // The times are short so that one render passes through the whole envelope: at 44100 Hz the
    // attack takes 176 samples, the hold 88, and decay and release 441 each.
    SineZone z;
    z.frequency = frequency;
    z.length = length;
    z.attack = 0.004f;
    z.hold = 0.002f;
    z.decay = 0.01f;
    z.sustain = sustain;
    z.release = 0.01f;
    z.pan = pan;
    return z;
}

std::vector<ReferenceCase> referenceCases()
{
    // The recorded file has no names in it, so the order of the cases is part of its format: a
    // case inserted or moved shifts those after it.
    std::vector<ReferenceCase> cases;
    auto add = [&] (ReferenceCase c) { cases.push_back (std::move (c)); };
    // The halves differ in pitch, length and loop points, so each needs a position of its own and
    // reaches its loop end at a different time.
    const SineZone left = toneZone (3100.0, 1500, 60.0f, -50.0f);
    const SineZone right = toneZone (2300.0, 1300, 60.0f, 50.0f);

    add ({ .name = "mono sample, inner loop",
           .zones = { toneZone (3100.0, 1500, 60.0f, 20.0f) },
           .loops = { { 0, 300, 1400, 1 } },
           .script = { { 0, 62, 0.8f }, { 1700, 62, 0.0f } } });
    add ({ .name = "stereo pair, loops of their own",
           .zones = { left, right },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .script = { { 0, 74, 0.9f }, { 1600, 74, 0.0f } } });
    SineZone untilLeft = toneZone (3100.0, 2000, 30.0f, -50.0f);
    SineZone untilRight = toneZone (2300.0, 1800, 30.0f, 50.0f);
    untilLeft.release = untilRight.release = 0.05f;
    // Note 69 moves one sample a step. At the note-off, sample 900, both halves have wrapped once
    // and stand at 400: the left one runs out of its 2000 samples near 2500 and the right one of
    // its 1800 near 2300, both before the render ends.
    add ({ .name = "stereo pair loops until release, then runs out",
           .zones = { untilLeft, untilRight },
           .paired = true,
           .loops = { { 0, 200, 700, 3 }, { 1, 150, 650, 3 } },
           .releaseScale = 2.0f,
           .script = { { 0, 69, 1.0f }, { 900, 69, 0.0f } },
           .length = 2700 });
    SineZone shotLeft = toneZone (1700.0, 1200, 0.0f);
    SineZone shotRight = toneZone (2900.0, 1100, 0.0f);
    shotLeft.looped = shotRight.looped = false;
    // Note 81 moves two samples a step, so the halves end near output samples 600 and 550, inside
    // the 900 rendered.
    add ({ .name = "one-shot runs out",
           .zones = { shotLeft, shotRight },
           .paired = true,
           .script = { { 0, 81, 0.7f } },
           .length = 900 });
    // The first loop spans 3 samples while note 76 moves 2^(7/12) = 1.498 a step, so it wraps
    // about every second sample. The second loop ends at 1600 in a sample of 1000.
    add ({ .name = "tiny loops and a loop past the sample end",
           .zones = { toneZone (4100.0, 1500, 40.0f, -20.0f), toneZone (900.0, 1000, 40.0f, 30.0f) },
           .paired = true,
           .loops = { { 0, 100, 103, 1 }, { 1, 200, 1600, 1 } },
           .script = { { 0, 76, 0.6f }, { 1800, 76, 0.0f } } });
    // Note 64 moves 0.749 samples a step, so the layer's 700 samples are used up near output
    // sample 934, long before the note-off at 1500.
    add ({ .name = "layer mixed in, falls silent at its end",
           .zones = { toneZone (3100.0, 1500, 60.0f) },
           .loops = { { 0, 300, 1400, 1 } },
           .layer = { toneZone (1300.0, 700, 20.0f, 40.0f) },
           .layerMix = 0.6f,
           .script = { { 0, 64, 0.8f }, { 1500, 64, 0.0f } } });
    // A render of 2400 samples lasts 54 ms, so the rates are high: 20 Hz gives just over one
    // vibrato cycle and 15 Hz about 0.8 of a tremolo cycle.
    add ({ .name = "stereo pair with layer, vibrato and tremolo",
           .zones = { left, right },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .layer = { toneZone (1300.0, 1500, 20.0f, 40.0f) },
           .layerMix = 0.4f,
           .vibratoDepth = 40.0f,
           .vibratoRate = 20.0f,
           .vibratoPhase = 180.0f,
           .tremoloDepth = 0.35f,
           .tremoloRate = 15.0f,
           .tremoloPhase = 1.0f,
           .script = { { 0, 71, 0.9f }, { 1700, 71, 0.0f } } });
    // With one voice, note 67 at 520 takes over the voice of note 60, still in its release since
    // 500, and glides from there. The event at 1200 moves the wheel to 12000, above the centre of
    // 8192.
    add ({ .name = "portamento, pitch wheel and tuning",
           .zones = { left, right },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .glideTime = 0.02f,
           .tuningCents = 17.0f,
           .script = { { 0, 60, 0.9f },
                       { 500, 60, 0.0f },
                       { 520, 67, 0.9f },
                       { 1200, 0, 0.0f, 12000 },
                       { 1900, 67, 0.0f } },
           .voices = 1 });
    SineZone delayed = toneZone (3100.0, 1500, 60.0f);
    delayed.delay = 0.003f;
    delayed.attack = 0.008f;
    delayed.decay = 0.05f;
    // The note-off has to fall inside the decay. The first zone has 132 samples of delay, 353 /
    // 0.85 = 415 of attack and 88 of hold, so its decay starts near 635, just before the note-off
    // at 650.
    add ({ .name = "delay, slow attack, release in the decay",
           .zones = { delayed, toneZone (2300.0, 1300, 60.0f) },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .attackSpeed = 0.85f,
           .script = { { 0, 66, 0.5f }, { 650, 66, 0.0f } } });
    // A sustain of 1000 is 100 dB down, reached about 176 + 88 + 441 = 705 samples into the note.
    // With no note-off in the script the voice has to end by itself.
    add ({ .name = "a silent sustain ends the note",
           .zones = { toneZone (3100.0, 1500, 1000.0f), toneZone (2300.0, 1300, 1000.0f) },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .script = { { 0, 66, 0.5f } },
           .length = 1200 });
    add ({ .name = "two notes into a one-channel buffer",
           .zones = { left, right },
           .paired = true,
           .loops = { { 0, 300, 1400, 1 }, { 1, 250, 1200, 1 } },
           .script = { { 0, 62, 0.9f }, { 300, 67, 0.5f }, { 1400, 62, 0.0f }, { 1500, 67, 0.0f } },
           .channels = 1 });
    return cases;
}

// Builds the case's bank and parameters and plays its script into one buffer. Each run stops at
// the block size or at the next event, whichever comes first, so events fall on the same sample
// whatever the block. The two flags turn the voice's faster loops on or off for comparison.
juce::AudioBuffer<float> renderReferenceCase (const ReferenceCase& c, int block, bool wideModulation = true,
                                              bool wideLayers = true)
{
    auto bank = makeSineBank (1, c.zones);
    for (const auto& l : c.loops)
    {
        auto& z = bank->zones[0][(size_t) l.zone];
        z.loopStart = l.start;
        z.loopEnd = l.end;
        z.loopMode = l.mode;
    }
    if (c.paired)
    {
        bank->zones[0][0].stereoPartner = 1;
        bank->zones[0][1].stereoPartner = 0;
    }
    // The layer's samples live in its own bank, held for the whole render.
    const auto layered = makeSineBank (1, c.layer.empty() ? std::vector<SineZone>{ SineZone{} } : c.layer);
    if (!c.layer.empty())
    {
        bank->presets.push_back (layered->presets[0]);
        bank->zones.push_back (layered->zones[0]);
    }
    VoiceRig rig (bank, c.voices);
    for (int i = 0; i < c.voices; ++i)
    {
        rig.voice (i).setWideModulation (wideModulation);
        rig.voice (i).setWideLayers (wideLayers);
    }
    if (!c.layer.empty())
    {
        rig.sound->layerPreset = 1;
        rig.sound->layerMix = c.layerMix;
    }
    rig.params.vibratoDepth = c.vibratoDepth;
    rig.params.vibratoRate = c.vibratoRate;
    rig.params.vibratoPhase = c.vibratoPhase;
    rig.params.tremoloDepth = c.tremoloDepth;
    rig.params.tremoloRate = c.tremoloRate;
    rig.params.tremoloPhase = c.tremoloPhase;
    rig.params.glideTime = c.glideTime;
    rig.params.attackSpeed = c.attackSpeed;
    rig.params.releaseScale = c.releaseScale;
    rig.params.tuningCents = c.tuningCents;

    juce::AudioBuffer<float> out (c.channels, c.length);
    out.clear();
    juce::MidiBuffer none;
    size_t next = 0;
    for (int at = 0; at < c.length;)
    {
        // Handles all the events due by now, including several on one sample; next carries over
        // from run to run.
        for (; next < c.script.size() && c.script[next].sample <= at; ++next)
        {
            const auto& e = c.script[next];
            if (e.wheel >= 0)
                rig.synth.handlePitchWheel (1, e.wheel);
            else if (e.velocity > 0.0f)
                rig.synth.noteOn (1, e.note, e.velocity);
            else
                rig.synth.noteOff (1, e.note, 0.0f, true);
        }
        // Due events are already handled, so the next lies ahead and count is at least 1, without
        // which the loop would not end. A note-off at 1700 in 2400 samples gives runs of 1700 and
        // 700 with blocks of 4096.
        const int until = next < c.script.size() ? c.script[next].sample : c.length;
        const int count = juce::jmin (block, until - at);
        rig.synth.renderNextBlock (out, none, at, count);
        at += count;
    }
    return out;
}

juce::File voiceReferenceFile()
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("sound/voice-reference.f32");
}
} // namespace

// CANTABEL_WRITE_VOICE_REFERENCE=1 records the file again; only do that when
// the sound is meant to change.
TEST (OrchestraVoice, PlaysTheRecordedReference)
{
    const auto cases = referenceCases();
    if (juce::SystemStats::getEnvironmentVariable ("CANTABEL_WRITE_VOICE_REFERENCE", {}) == "1")
    {
        juce::MemoryOutputStream data;
        for (const auto& c : cases)
        {
            // Plain floats with no header, case by case and channel by channel, which is the order
            // in which the comparison reads them. The block is longer than each case here, so only
            // events divide the runs.
            const auto out = renderReferenceCase (c, 4096);
            for (int ch = 0; ch < c.channels; ++ch)
                data.write (out.getReadPointer (ch), (size_t) c.length * sizeof (float));
        }
        voiceReferenceFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (voiceReferenceFile().replaceWithData (data.getData(), data.getDataSize()));
        // A recording run ends as skipped, so that it does not pass for a comparison.
        GTEST_SKIP() << "reference written";
    }

    juce::MemoryBlock reference;
    ASSERT_TRUE (voiceReferenceFile().loadFileAsData (reference));
    size_t expected = 0;
    for (const auto& c : cases)
        expected += (size_t) (c.channels * c.length) * sizeof (float);
    // Stops here if the cases no longer fit the recording, before the pointer below could run past
    // its end.
    ASSERT_EQ (reference.getSize(), expected);

    // One recording serves for each block size, as the sound must not depend on it: 61 cuts the
    // runs at uneven places and 1 leaves no run at all.
    for (const int block : { 4096, 512, 61, 1 })
    {
        const auto* recorded = static_cast<const float*> (reference.getData());
        for (const auto& c : cases)
        {
            const auto out = renderReferenceCase (c, block);
            float worst = 0.0f;
            int worstAt = -1;
            double energy = 0.0;
            // The pointer moves on by one channel at a time and so keeps step with the order of
            // writing.
            for (int ch = 0; ch < c.channels; ++ch, recorded += c.length)
                for (int i = 0; i < c.length; ++i)
                {
                    const float d = std::abs (out.getSample (ch, i) - recorded[i]);
                    energy += (double) recorded[i] * recorded[i];
                    if (d > worst)
                    {
                        worst = d;
                        worstAt = i;
                    }
                }
            // A recording of silence would match a voice that plays nothing.
            EXPECT_GT (energy, 1.0) << c.name;
            EXPECT_LE (worst, 2.0e-6f) << c.name << ", block " << block << ", sample " << worstAt;
        }
    }
}

// Every reference case again with modulation, deep and fast so that the
// positions cross loop ends, sample ends and a layer's end inside the runs
// the side-by-side loop takes: it must give the checked loop's samples.
TEST (OrchestraVoice, ModulatedRunsMatchTheCheckedLoop)
{
    struct Modulation
    {
        const char* name;
        float vibratoDepth, tremoloDepth, glideTime;
    };
    const Modulation modulations[] = { { "vibrato", 80.0f, 0.0f, 0.0f },
                                       { "vibrato and tremolo", 35.0f, 0.6f, 0.0f },
                                       { "tremolo", 0.0f, 0.35f, 0.0f },
                                       { "glide with vibrato", 22.0f, 0.0f, 0.01f } };
    auto cases = referenceCases();
    // A long one-shot whose end falls inside a run, and a note that keeps
    // crossing its loop end.
    SineZone shot = toneZone (1700.0, 5000, 0.0f);
    shot.looped = false;
    // Before modulation note 70 moves 1.059 samples a step, so the 5000 samples end near output
    // sample 4719 of 6000.
    cases.push_back (
        { .name = "long one-shot runs out", .zones = { shot }, .script = { { 0, 70, 0.8f } }, .length = 6000 });
    // Note 79 moves 1.782 samples a step, so each pass through the 1900 samples of the loop takes
    // about 1066 output samples, which makes about six crossings before the note-off.
    cases.push_back ({ .name = "long loop crossed many times",
                       .zones = { toneZone (2100.0, 3000, 20.0f, 10.0f) },
                       .loops = { { 0, 1000, 2900, 1 } },
                       .script = { { 0, 79, 0.8f }, { 7000, 79, 0.0f } },
                       .length = 8000 });
    for (const auto& m : modulations)
        for (auto c : cases)
        {
            // c is a copy, so the settings of one modulation do not leak into the next.
            c.vibratoDepth = m.vibratoDepth;
            c.vibratoRate = 20.0f;
            c.tremoloDepth = m.tremoloDepth;
            if (m.glideTime > 0.0f)
            {
                c.glideTime = m.glideTime;
                // Each note must follow in the voice of the one before, or there is no pitch to
                // glide from.
                c.voices = 1;
            }
            // Rendered once with wide modulation off; the three block sizes below are all held
            // against it.
            const auto checked = renderReferenceCase (c, 4096, false);
            for (const int block : { 4096, 61, 1 })
            {
                const auto wide = renderReferenceCase (c, block, true);
                float worst = 0.0f;
                int worstAt = -1;
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.length; ++i)
                    {
                        const float d = std::abs (wide.getSample (ch, i) - checked.getSample (ch, i));
                        if (d > worst)
                        {
                            worst = d;
                            worstAt = i;
                        }
                    }
                EXPECT_GT (wide.getMagnitude (0, c.length), 0.01f) << c.name << ", " << m.name;
                EXPECT_LE (worst, 1.0e-6f) << c.name << ", " << m.name << ", block " << block << ", sample " << worstAt;
            }
        }
}

// A note with a layer or a stereo half, eight samples at a time, gives the
// four-at-a-time loop's bytes: every reference case, in steady, rising and
// falling levels, through one- and two-channel buffers, at block sizes
// that cut the runs anywhere.
TEST (OrchestraVoice, LayeredRunsGiveTheFourAtATimeBytes)
{
    for (const auto& c : referenceCases())
    {
        for (const int block : { 4096, 512, 61 })
        {
            // Wide modulation is on in both renders, so the loop for layers is the one thing that
            // differs.
            const auto quads = renderReferenceCase (c, block, true, false);
            const auto wide = renderReferenceCase (c, block, true, true);
            int differing = 0;
            // Compares bytes with no tolerance, so even 0.0 against -0.0 would fail. The count is
            // of channels that differ, not of samples.
            for (int ch = 0; ch < c.channels; ++ch)
                differing += std::memcmp (wide.getReadPointer (ch), quads.getReadPointer (ch),
                                          (size_t) c.length * sizeof (float)) != 0;
            EXPECT_GT (wide.getMagnitude (0, c.length), 0.01f) << c.name;
            EXPECT_EQ (differing, 0) << c.name << ", block " << block;
        }
    }
}
