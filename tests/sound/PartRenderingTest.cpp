/*
 * Renders MIDI through a MultiSampler loaded with a synthetic sine bank and checks the audio, the
 * part state and the heap use against computed values. The fixture installs the bank, prepares for
 * 512-sample blocks at 44.1 kHz, sets the reverb mix to zero and puts every part on program 0.
 * Event callbacks feed a render loop that joins the blocks into one recording for level and pitch
 * measurements; tests of levels, programs or voice records drive the sampler directly and read its
 * state after a block. One sampler serves a whole test, so cases in a loop share its state unless
 * the test clears it.
 */
#include "AllocationProbe.h"
#include "SignalMeasures.h"
#include "SyntheticBank.h"

#include "sound/MultiSampler.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

class PartRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sampler.installBank (makeSineBank (8));
        sampler.prepareSampler (rate, block);
        // With no reverb in the mix, a level measured later depends on the note and the gains
        // alone, and can be compared with a formula.
        sampler.reverbMix = 0.0f;
        for (int p = 0; p < partCount; ++p)
            sampler.setPartProgram (p, 0);
    }

    // Renders blocks into one recording; events[b] are the MIDI events of block b.
    juce::AudioBuffer<float> render (int blocks, const std::function<void (int, juce::MidiBuffer&)>& events,
                                     int blockSize = block)
    {
        juce::AudioBuffer<float> recording (2, blocks * blockSize);
        juce::AudioBuffer<float> out (2, blockSize);
        // One buffer serves all blocks and is not cleared here, so a callback adds to whatever
        // renderParts leaves in it.
        juce::MidiBuffer midi;
        int written = 0;
        for (int b = 0; b < blocks; ++b)
        {
            if (events)
                events (b, midi);
            sampler.renderParts (out, midi, {});
            appendBlock (recording, written, out);
        }
        return recording;
    }

    // Measures channel 0 over the last 20 of 60 blocks. The first 40 blocks, about 0.46 s, are
    // left out so that the attack and the level ramp have settled.
    double steadyRms (const std::function<void (int, juce::MidiBuffer&)>& events)
    {
        auto r = render (60, events);
        return rmsOf (r, 0, 40 * block, 20 * block);
    }

    MultiSampler sampler{ false };
};

auto noteAtStart (int channel, int note, float velocity = 1.0f)
{
    // Captures by value because the callback outlives this function's parameters.
    return [=] (int b, juce::MidiBuffer& m)
    {
        if (b == 0)
            m.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), 0);
    };
}
} // namespace

TEST_F (PartRendering, NotRenderingWithoutPreparationGivesSilence)
{
    // Undoes the preparation made in SetUp. The output must then be exactly zero, not merely
    // quiet, even with a note-on waiting.
    sampler.releaseSampler();
    auto r = render (2, noteAtStart (1, 69));
    EXPECT_EQ (r.getMagnitude (0, r.getNumSamples()), 0.0f);
}

TEST_F (PartRendering, RootNoteAndOctaveAboveSoundInTuneInBothChannels)
{
    struct Case
    {
        int note;
        double hz;
    };
    // The expected pitches are equal temperament from note 69 = 440 Hz: note 76 is seven semitones
    // up, 440 * 2^(7/12) = 659.255 Hz. The 0.2 % tolerance is about 3.5 cents, far less than a
    // semitone.
    for (const auto c : { Case{ 69, 440.0 }, Case{ 81, 880.0 }, Case{ 57, 220.0 }, Case{ 76, 659.255 } })
    {
        // Stops the previous case's note, which would otherwise mix with this one and upset the
        // zero-crossing count.
        sampler.allPartsNotesOff();
        auto r = render (20, noteAtStart (1, c.note));
        ASSERT_TRUE (allFinite (r));
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (zeroCrossingFrequency (r, ch, 4 * block, 14 * block, rate), c.hz, c.hz * 0.002) << c.note;
            EXPECT_GT (rmsOf (r, ch, 4 * block, 14 * block), 0.05) << c.note;
        }
    }
}

TEST_F (PartRendering, DynamicsAndExpressionSetTheLevel)
{
    const double plain = steadyRms (noteAtStart (1, 69));
    ASSERT_GT (plain, 0.01);
    // A controller value of -1 means the controller is not sent; 0 is a real value and has its own
    // case. The level is relative to the plain note played with neither controller.
    struct Case
    {
        int cc1;
        int cc11;
        double level;
    };
    // The expected factors are 0.45 + 0.55 * cc1 / 110 and (cc11 / 110)^1.6, multiplied together.
    // Both reach 1 at 110, not 127: cc1 = 55 gives 0.725, cc11 = 55 gives about 0.330, and the two
    // together about 0.239. cc1 = 127 goes above unity, to 1.085.
    for (const auto c : { Case{ 0, -1, 0.45 }, Case{ -1, 55, std::pow (0.5, 1.6) }, Case{ 110, 110, 1.0 },
                          Case{ 55, 55, 0.725 * std::pow (0.5, 1.6) }, Case{ 127, -1, 0.45 + 0.55 * 127 / 110.0 } })
    {
        sampler.allPartsNotesOff();
        // Clears the controllers of the previous case, since a case that sends only one of them
        // needs the other at its default. The controllers sent in the first block must survive
        // this reset.
        sampler.requestControllerReset = true;
        const double rms = steadyRms (
            [&] (int b, juce::MidiBuffer& m)
            {
                if (b != 0)
                    return;
                if (c.cc1 >= 0)
                    m.addEvent (juce::MidiMessage::controllerEvent (1, 1, c.cc1), 0);
                if (c.cc11 >= 0)
                    m.addEvent (juce::MidiMessage::controllerEvent (1, 11, c.cc11), 0);
                m.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
            });
        EXPECT_NEAR (rms / plain, c.level, 0.01) << c.cc1 << " " << c.cc11;
    }
}

TEST_F (PartRendering, LevelRampMovesByTheBlockShareOfTwentyMilliseconds)
{
    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 55), 0);
    sampler.renderParts (out, midi, {});
    const float target = std::pow (0.5f, 1.6f);
    // Twenty milliseconds are 882 samples, so one 512-sample block covers 0.58 of the gap: from
    // 1.0 towards 0.330 the level reaches about 0.611.
    EXPECT_NEAR (sampler.partLevel (0), 1.0f + (target - 1.0f) * 512.0f / 882.0f, 1e-5);
    // Blocks shorter than the ramp close the same share of the gap each time.
    for (int i = 0; i < 3; ++i)
        sampler.renderParts (out, midi, {});
    // After four blocks (1 - 0.58)^4, about 0.031, of the first gap is left, which puts the level
    // near 0.351. A ramp of fixed slope would already have arrived.
    EXPECT_NEAR (sampler.partLevel (0), target + (1.0f - target) * std::pow (1.0f - 512.0f / 882.0f, 4.0f), 1e-5);

    // A reset skips the ramp. One ramped block from 0.351 would only reach about 0.73, but the
    // level must read 1.0 straight away.
    sampler.requestControllerReset = true;
    sampler.renderParts (out, midi, {});
    EXPECT_FLOAT_EQ (sampler.partLevel (0), 1.0f);
}

TEST_F (PartRendering, MasterGainAndPartGainScaleTheOutput)
{
    const double unit = steadyRms (noteAtStart (1, 69));
    sampler.allPartsNotesOff();
    sampler.masterGain = 0.5f;
    EXPECT_NEAR (steadyRms (noteAtStart (1, 69)) / unit, 0.5, 0.005);
    sampler.allPartsNotesOff();
    // Back to unity first, because the two gains multiply and the part gain is to be measured
    // alone.
    sampler.masterGain = 1.0f;
    sampler.setPartGain (0, 2.0f);
    EXPECT_NEAR (steadyRms (noteAtStart (1, 69)) / unit, 2.0, 0.02);

    // The dry path: sine amplitude 0.5, velocity gain 1, the reverb's dry
    // scale of 2 and the fixed -12 dB trim.
    sampler.allPartsNotesOff();
    sampler.setPartGain (0, 1.0f);
    // Dividing by the square root of 2 turns the sine's peak into RMS, and 10^-0.6 is -12 dB as an
    // amplitude factor: 0.354 * 2 * 0.251 = 0.178. Unlike the ratios above, this pins the absolute
    // level.
    const double expected = 0.5 / std::sqrt (2.0) * 2.0 * std::pow (10.0, -0.6);
    EXPECT_NEAR (steadyRms (noteAtStart (1, 69)), expected, expected * 0.02);
}

TEST_F (PartRendering, ProgramChangesFollowBankSelect)
{
    auto bank = makeSineBank (6);
    // Gives the preset at index 4 the address bank 1, program 2, so that its index and its program
    // number differ and a mix-up between them shows.
    bank->presets[4].bank = 1;
    bank->presets[4].program = 2;
    sampler.installBank (bank);

    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 0, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 32, 1), 0);
    // Placed one sample after the bank select messages so that the bank is known when the program
    // is looked up. Channel 3 is part 2, as parts count from 0.
    midi.addEvent (juce::MidiMessage::programChange (3, 2), 1);
    sampler.renderParts (out, midi, {});
    EXPECT_EQ (sampler.partBank (2), 1);
    // partProgram reports the index in the preset list, here 4, and not the MIDI program number 2.
    EXPECT_EQ (sampler.partProgram (2), 4);

    midi.addEvent (juce::MidiMessage::programChange (3, 5), 0); // no bank-1 program 5: index 5
    sampler.renderParts (out, midi, {});
    EXPECT_EQ (sampler.partProgram (2), 5);
    midi.addEvent (juce::MidiMessage::programChange (3, 100), 0); // neither: unchanged
    sampler.renderParts (out, midi, {});
    EXPECT_EQ (sampler.partProgram (2), 5);

    // A part list entry routes notes, but program changes go by channel.
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    sampler.renderParts (out, midi, { 20 });
    EXPECT_EQ (sampler.partProgram (20), 0);
    EXPECT_EQ (sampler.partProgram (0), 3);
}

TEST_F (PartRendering, PartListRoutesEventsToItsPart)
{
    // Part 20 is silenced by its gain; routed there the note is inaudible.
    sampler.setPartGain (20, 0.0f);
    // Plays one note on channel 1 with the given part list and returns the sum of the block RMS
    // levels on the left channel. The list goes only with block 0, the one block that holds an
    // event.
    const auto routed = [&] (std::vector<int> parts)
    {
        juce::AudioBuffer<float> out (2, block);
        double sum = 0;
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
            sampler.renderParts (out, midi, b == 0 ? parts : std::vector<int>{});
            sum += out.getRMSLevel (0, 0, block);
        }
        sampler.allPartsNotesOff();
        return sum;
    };
    EXPECT_GT (routed ({}), 0.1);
    // Exact zero also requires that allPartsNotesOff left no tail from the call before.
    EXPECT_EQ (routed ({ 20 }), 0.0);
    // A negative entry falls back to the channel's own part, as an empty list does.
    EXPECT_GT (routed ({ -1 }), 0.1);
}

TEST_F (PartRendering, ArticulationCodesWriteTheVoiceRecord)
{
    struct Case
    {
        int code;
        float release, vibrato, vibratoRate, tremolo, tremoloRate, glide, attack;
    };
    // The rows run in order on one part with no reset between them. The tremolo rate reads 5.5
    // from code 4 on and the vibrato rate 5.4 from code 5 on, even where the depth is zero, so
    // keep the order when adding rows.
    const Case cases[] = {
        { 1, 1.0f, 0, 5.2f, 0, 4.5f, 0, 1.0f },     { 2, 0.28f, 0, 5.2f, 0, 4.5f, 0, 1.0f },
        { 3, 1.7f, 0, 5.2f, 0, 4.5f, 0, 1.0f },     { 4, 1.0f, 0, 5.2f, 0.35f, 5.5f, 0, 1.0f },
        { 5, 1.0f, 22.0f, 5.4f, 0, 5.5f, 0, 1.0f }, { 6, 1.0f, 0, 5.4f, 0, 5.5f, 0.09f, 1.0f },
        { 7, 0.55f, 0, 5.4f, 0, 5.5f, 0, 2.4f },
    };
    juce::AudioBuffer<float> out (2, block);
    for (const auto& c : cases)
    {
        sampler.setPartArticulation (4, c.code);
        juce::MidiBuffer midi;
        // Controller 85 tunes in cents around a centre of 64, so 71 must give +7. It precedes the
        // note-on at sample 10, whose voice record should already contain it.
        midi.addEvent (juce::MidiMessage::controllerEvent (5, 85, 64 + 7), 0);
        midi.addEvent (juce::MidiMessage::noteOn (5, 60, 1.0f), 10);
        sampler.renderParts (out, midi, {});
        const auto& vp = sampler.voiceParams (4);
        EXPECT_FLOAT_EQ (vp.releaseScale.load(), c.release) << c.code;
        EXPECT_FLOAT_EQ (vp.vibratoDepth.load(), c.vibrato) << c.code;
        EXPECT_FLOAT_EQ (vp.vibratoRate.load(), c.vibratoRate) << c.code;
        EXPECT_FLOAT_EQ (vp.tremoloDepth.load(), c.tremolo) << c.code;
        EXPECT_FLOAT_EQ (vp.tremoloRate.load(), c.tremoloRate) << c.code;
        EXPECT_FLOAT_EQ (vp.glideTime.load(), c.glide) << c.code;
        EXPECT_FLOAT_EQ (vp.attackSpeed.load(), c.attack) << c.code;
        EXPECT_FLOAT_EQ (vp.tuningCents.load(), 7.0f) << c.code;
        const float phase = vp.vibratoPhase.load();
        // The vibrato may start in either of two opposite phases, so both are accepted. The
        // tremolo phase is in radians and only has to lie within one turn.
        EXPECT_TRUE (phase == 0.0f || phase == 180.0f);
        EXPECT_GE (vp.tremoloPhase.load(), 0.0f);
        EXPECT_LT (vp.tremoloPhase.load(), 6.2832f);
    }
}

TEST_F (PartRendering, AutomaticArticulationFromTheNoteLength)
{
    struct Case
    {
        int blockSize;
        int noteSamples;
        float knownSeconds;
        float release;
        float attack;
    };
    const Case cases[] = {
        { 512, 2000, 0, 0.25f, 1.6f },      // note-off inside the block: 45 ms
        { 16384, 8000, 0, 0.55f, 1.2f },    // 0.18 s
        { 48000, 20000, 0, 1.0f, 1.0f },    // 0.45 s
        { 48000, 44100, 0, 1.45f, 0.85f },  // 1 s inside one block
        { 512, 44100, 0, 0.25f, 1.6f },     // the same note measured to the block's end
        { 512, 44100, 1.0f, 1.45f, 0.85f }, // unless the playback list gives its length
    };
    for (const auto& c : cases)
    {
        // Prepares for the exact block size of the case. A longer block would be rendered in
        // shorter spans, and the length of a note still open is measured to the end of the block.
        sampler.prepareSampler (rate, c.blockSize);
        juce::AudioBuffer<float> out (2, c.blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (2, 64, 0.9f), 0);
        // The note-off is queued only if it falls inside the block. Otherwise the sampler sees an
        // open note, which in a 512-sample block measures 512 / 44100 = 11.6 ms and gets the
        // shortest articulation.
        if (c.noteSamples < c.blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (2, 64), c.noteSamples);
        // One entry per event, in seconds, where 0 means unknown. The second entry belongs to the
        // note-off.
        std::vector<float> lengths{ c.knownSeconds, 0.0f };
        sampler.renderParts (out, midi, {}, lengths);
        const auto& vp = sampler.voiceParams (1);
        EXPECT_FLOAT_EQ (vp.releaseScale.load(), c.release) << c.blockSize << " " << c.noteSamples;
        EXPECT_FLOAT_EQ (vp.attackSpeed.load(), c.attack) << c.blockSize << " " << c.noteSamples;
        sampler.allPartsNotesOff();
    }
}

TEST_F (PartRendering, ManyPartsManyVoicesStayFiniteAndBounded)
{
    auto r = render (200,
                     [] (int b, juce::MidiBuffer& m)
                     {
                         for (int ch = 1; ch <= 16; ++ch)
                         {
                             m.addEvent (juce::MidiMessage::noteOn (ch, 30 + (b * 7 + ch * 5) % 70, 1.0f),
                                         (b * 37 + ch) % block);
                             // Every third block ends the notes begun three blocks earlier; the
                             // others get no such note-off, so voices pile up. In block 0 the
                             // remainder is negative for low channels, but channel 1 still gives
                             // 30 - 16 = 14, a valid note.
                             if (b % 3 == 0)
                                 m.addEvent (juce::MidiMessage::noteOff (ch, 30 + ((b - 3) * 7 + ch * 5) % 70), 100);
                             m.addEvent (juce::MidiMessage::pitchWheel (ch, (b * 977) % 16384), 200);
                         }
                     });
    EXPECT_TRUE (allFinite (r));
    EXPECT_GT (r.getMagnitude (0, r.getNumSamples()), 0.1f);
    EXPECT_LT (r.getMagnitude (0, r.getNumSamples()), 40.0f);
}

TEST_F (PartRendering, SteadyBlocksNeverAllocate)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";
    juce::AudioBuffer<float> out (2, block);
    juce::MidiBuffer midi;
    // Space is reserved up front so that refilling these containers needs no growth while the
    // sampler is being measured.
    midi.ensureSize (32768);
    std::vector<int> parts;
    parts.reserve (2048);
    std::vector<float> lengths;
    lengths.reserve (2048);
    auto fill = [&] (int b)
    {
        midi.clear();
        parts.clear();
        lengths.clear();
        for (int p = 0; p < partCount; p += 2)
        {
            const int note = 40 + (b + p) % 40;
            // MIDI has only 16 channels, so higher parts share channel 16 and are told apart by
            // the part list.
            const int ch = juce::jmin (16, p + 1);
            midi.addEvent (juce::MidiMessage::noteOn (ch, note, 0.8f), (p * 11) % block);
            parts.push_back (p);
            // Even blocks supply a known length and odd blocks leave it unknown, so both ways of
            // choosing the articulation are covered.
            lengths.push_back (b % 2 == 0 ? 0.3f : 0.0f);
            // Ends the note this part began six blocks earlier. Adding 40 before the remainder
            // keeps it non-negative in the first blocks: for b = 6, p = 0 it gives note 40, the
            // one started in block 0.
            midi.addEvent (juce::MidiMessage::noteOff (ch, 40 + (b + p + 40 - 6) % 40), 300);
            parts.push_back (p);
            lengths.push_back (0.0f);
            midi.addEvent (juce::MidiMessage::controllerEvent (ch, 11, (b * 3) % 128), 128);
            parts.push_back (p);
            lengths.push_back (0.0f);
        }
        if (b % 50 == 0)
            sampler.requestControllerReset = true;
        if (b % 97 == 0)
            sampler.allPartsNotesOff();
    };
    // Warm up: voices of every part start and stealing happens.
    for (int b = 0; b < 200; ++b)
    {
        fill (b);
        sampler.renderParts (out, midi, parts, lengths);
    }
    long allocations = 0;
    for (int b = 200; b < 2200; ++b)
    {
        fill (b);
        // Created after fill so that only the allocations of renderParts are counted.
        AllocationProbe probe;
        sampler.renderParts (out, midi, parts, lengths);
        allocations += probe.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (allFinite (out));
}

TEST_F (PartRendering, LevelJumpsAreRampedWithoutClicks)
{
    // A 440 Hz sine of amplitude a moves by at most 2 pi 440 a / 44100 per
    // sample; an unramped level jump would show as a far larger step.
    sampler.reverbMix = 0.0f;
    auto r = render (40,
                     [] (int b, juce::MidiBuffer& m)
                     {
                         if (b == 0)
                             m.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
                         if (b > 4)
                             m.addEvent (juce::MidiMessage::controllerEvent (1, 11, b % 2 == 0 ? 127 : 10), 100 + b);
                     });
    const float* d = r.getReadPointer (0);
    const double peak = r.getMagnitude (0, 10 * block, 30 * block);
    double worst = 0.0;
    for (int i = 2 * block; i < r.getNumSamples(); ++i)
        worst = juce::jmax (worst, (double) std::abs (d[i] - d[i - 1]));
    // The 30 % margin leaves room for the slope of the ramp itself, and the small constant for
    // rounding when the peak is low.
    EXPECT_LT (worst, 1.3 * peak * juce::MathConstants<double>::twoPi * 440.0 / rate + 1e-4);
}

// A host may send a block longer than the one prepared for. It plays as the
// same events in prepared-size blocks would, and grows nothing.
TEST_F (PartRendering, OversizedBlocksPlayInPreparedSpansWithoutAllocating)
{
    // 2148 samples: four full spans of 512 and a last one of 100, so the uneven remainder is
    // tested too.
    constexpr int longBlock = 4 * block + 100;
    constexpr int blocks = 6;
    // The events of long block b that fall in [from, from + length), placed from 0.
    const auto fill = [] (juce::MidiBuffer& m, int b, int from, int length)
    {
        m.clear();
        const auto put = [&] (const juce::MidiMessage& message, int position)
        {
            // The range is half open, so each event lands in exactly one piece. The note-on at 637
            // goes to the piece starting at 512, at position 125.
            if (position >= from && position < from + length)
                m.addEvent (message, position - from);
        };
        for (int p = 0; p < 6; ++p)
        {
            const int ch = p + 1;
            const int pitch = 57 + p * 3 + b % 4;
            put (juce::MidiMessage::noteOn (ch, pitch, 0.7f), 37 * p + 600 * (p % 3));
            put (juce::MidiMessage::controllerEvent (ch, 11, 40 + 10 * p + b), 900 + 113 * p);
            // For p = 4 and 5 this lies beyond sample 2148 and is dropped in both renderings, so
            // those notes stay held into later blocks.
            put (juce::MidiMessage::noteOff (ch, pitch), 1500 + 211 * p);
        }
    };

    MultiSampler reference{ false };
    reference.installBank (makeSineBank (8));
    reference.prepareSampler (rate, block);
    for (auto* s : { &sampler, &reference })
    {
        // The reverb is on here because its state must also carry over from span to span
        // unchanged.
        s->reverbMix = 0.3f;
        for (int p = 0; p < partCount; ++p)
            s->setPartProgram (p, 0);
    }

    juce::AudioBuffer<float> whole (2, blocks * longBlock);
    juce::AudioBuffer<float> out (2, longBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (32768);
    long allocations = 0;
    for (int b = 0; b < blocks; ++b)
    {
        fill (midi, b, 0, longBlock);
        {
            AllocationProbe probe;
            sampler.renderParts (out, midi, {});
            allocations += probe.count();
        }
        for (int c = 0; c < 2; ++c)
            whole.copyFrom (c, b * longBlock, out, c, 0, longBlock);
    }
    // Without allocation counting this check is skipped, but the comparison of the audio still
    // runs.
    if (AllocationProbe::available())
        EXPECT_EQ (allocations, 0);

    juce::AudioBuffer<float> pieces (2, blocks * longBlock);
    for (int b = 0; b < blocks; ++b)
        for (int from = 0; from < longBlock; from += block)
        {
            const int length = juce::jmin (block, longBlock - from);
            juce::AudioBuffer<float> piece (2, length);
            fill (midi, b, from, length);
            reference.renderParts (piece, midi, {});
            for (int c = 0; c < 2; ++c)
                pieces.copyFrom (c, b * longBlock + from, piece, c, 0, length);
        }

    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (whole.getSample (c, i) - pieces.getSample (c, i)));
    // Two silent renderings would match perfectly, so first make sure there is sound.
    EXPECT_GT (whole.getMagnitude (0, whole.getNumSamples()), 0.01f);
    EXPECT_LT (worst, 1.0e-5f);
}
