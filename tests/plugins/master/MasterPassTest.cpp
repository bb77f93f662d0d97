/*
 * Drives the Master with synthetic tones under a simulated host transport and checks what it
 * measures and what it then does with the result. A pass begins when the transport plays and
 * closes with a block processed while it is stopped, after which readLastPass gives its figures.
 * Adjusting to the target, bar gains and the equal-loudness comparison all work from that last
 * pass, so the tests play first and ask afterwards. Loudness and range are compared with
 * libebur128 as well as with nominal values. Settings are written to the processor's atomics and
 * followed by bumpSettings.
 */
#include "MasterTestSupport.h"
#include "model/libbase/Texts.h"
#include "plugins/dsp/DspTestSupport.h"
#include "plugins/master/MasterTexts.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace cantabel::test;

// 1 kHz stereo tone in stretches of (dBFS, seconds), as the EBU cases give them.
Signal toneSteps (std::initializer_list<std::pair<double, double>> steps, double fs = 48000.0)
{
    std::vector<float> v;
    // The sample counter runs on across the steps, so the sine keeps its phase and a change of
    // level brings no phase jump.
    int64_t i = 0;
    for (const auto& [dbfs, seconds] : steps)
    {
        const double a = dbfsToAmplitude (dbfs);
        // Rounding protects lengths such as 20.1 s, where the product with the sample rate may
        // fall just under 964800 and truncation would lose a sample.
        const int64_t n = (int64_t) std::llround (seconds * fs);
        for (int64_t k = 0; k < n; ++k, ++i)
            v.push_back ((float) (a * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / fs)));
    }
    return stereoOf (v);
}

struct Reference
{
    // Integrated loudness in LUFS and loudness range in LU.
    double integrated = 0.0, range = 0.0;
};

Reference libebur128Of (const Signal& s, double fs = 48000.0)
{
    // Both modes are asked for here because libebur128 computes just what was requested at the
    // start; without the LRA mode the range query below would fail.
    auto* st = ebur128_init (2, (unsigned long) fs, EBUR128_MODE_I | EBUR128_MODE_LRA);
    std::vector<float> interleaved (s[0].size() * 2);
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        interleaved[i * 2] = s[0][i];
        interleaved[i * 2 + 1] = s[1][i];
    }
    ebur128_add_frames_float (st, interleaved.data(), s[0].size());
    Reference r;
    ebur128_loudness_global (st, &r.integrated);
    ebur128_loudness_range (st, &r.range);
    ebur128_destroy (&st);
    return r;
}

// Levelling on with +3 dB on one bar, glue off, the transport playing from 0.
void levelOneBar (MasterProcessor& p, HostTransport& head, int target, int bar)
{
    // Glue is switched off so that the change in level measured by the callers comes from the bar
    // gain. The settings are in place before the processor is prepared and the transport starts.
    p.glueOn.exchange (false);
    p.targetIndex.exchange (target);
    p.levellingOn.exchange (true);
    p.barGains[(size_t) bar].exchange (3.0f);
    p.bumpSettings();
    prepareMaster (p, 48000.0, 480);
    head.playing = true;
    head.quarters = 0.0;
    p.setPlayHead (&head);
}

// A whole pass: the transport plays the signal, then stops.
struct PassRun
{
    // The processor is given the address of head, so both are kept in one object with the same
    // life.
    MasterProcessor p;
    HostTransport head;
    // The sound of the playing stretch, without the stopped block, so libebur128 measures the same
    // audio as the pass.
    Signal output;

    explicit PassRun (bool glue = false) { configure (glue); }
    void configure (bool glue)
    {
        p.glueOn.exchange (glue);
        p.bumpSettings();
        prepareMaster (p, 48000.0, 480);
        p.setPlayHead (&head);
        // A known position in quarter notes is what lets the pass be split into bars. It is set
        // here and not in play, so a second play on the same run does not go back to 0 by itself.
        head.quarters = 0.0;
    }
    PassResult play (const Signal& s)
    {
        head.playing = true;
        output = runThrough (p, s, 480, &head);
        head.playing = false;
        // This short silent block tells the processor that the transport has stopped; without it
        // the pass would still be open when it is read.
        runThrough (p, stereoOf (std::vector<float> (480, 0.0f)), 480, &head);
        return readLastPass (p);
    }
};
} // namespace

TEST (MasterPass, IntegratedLoudnessMatchesLibebur128OnTech3341)
{
    // Cases 3 and 4 test the gates. In case 3 the mean over the 80 s is about -24.2 LUFS, which
    // puts the relative gate near -34.2, so the -36 stretches drop out and -23 remains. In case 4
    // the -72 stretches lie under the absolute gate of -70 LUFS. In case 5 nothing is gated, and
    // the 20.1 s at -20 bring the mean to -23.
    const std::vector<std::pair<const char*, Signal>> cases = {
        { "case 1", toneSteps ({ { -23.0, 20.0 } }) },
        { "case 2", toneSteps ({ { -33.0, 20.0 } }) },
        { "case 3", toneSteps ({ { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }) },
        { "case 4",
          toneSteps ({ { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }) },
        { "case 5", toneSteps ({ { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }) },
    };
    const double expected[] = { -23.0, -33.0, -23.0, -23.0, -23.0 };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        PassRun run;
        const auto pass = run.play (cases[k].second);
        const auto reference = libebur128Of (run.output);
        std::printf ("Tech 3341 %s: ours %.3f LUFS, libebur128 %.3f LUFS\n", cases[k].first, pass.integratedOutput,
                     reference.integrated);
        // The output is compared with the library and with the nominal value. The input must give
        // the same figure, since the run leaves the gain and other settings as they start.
        EXPECT_NEAR (pass.integratedOutput, reference.integrated, 0.1) << cases[k].first;
        EXPECT_NEAR (pass.integratedOutput, expected[k], 0.1) << cases[k].first;
        EXPECT_NEAR (pass.integratedInput, expected[k], 0.1) << cases[k].first;
    }
}

TEST (MasterPass, LoudnessRangeMatchesTech3342)
{
    // Each expected range is the distance between the loudest and quietest stretches that pass the
    // gate. In the last case the mean is about -26.7 LUFS and the gate lies 20 LU lower, near
    // -46.7, so the -50 stretches drop out and -35 to -20 leaves 15.
    const std::vector<std::pair<Signal, double>> cases = {
        { toneSteps ({ { -20.0, 20.0 }, { -30.0, 20.0 } }), 10.0 },
        { toneSteps ({ { -20.0, 20.0 }, { -15.0, 20.0 } }), 5.0 },
        { toneSteps ({ { -40.0, 20.0 }, { -20.0, 20.0 } }), 20.0 },
        { toneSteps ({ { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }), 15.0 },
    };
    int number = 1;
    for (const auto& [signal, expected] : cases)
    {
        PassRun run;
        const auto pass = run.play (signal);
        const auto reference = libebur128Of (run.output);
        std::printf ("Tech 3342 case %d: ours %.2f LU, libebur128 %.2f LU, nominal %.0f LU\n", number, pass.range,
                     reference.range, expected);
        EXPECT_NEAR (pass.range, expected, 1.0) << "case " << number;
        EXPECT_NEAR (pass.range, reference.range, 0.5) << "case " << number;
        ++number;
    }
}

TEST (MasterPass, AdjustToTargetRefusesShortAndUsedPasses)
{
    setEnglishActive (false);
    PassRun run;
    // Nothing has been played yet, so both the adjustment and the comparison must refuse and say
    // why.
    EXPECT_EQ (
        adjustToTarget (run.p),
        juce::String::fromUTF8 ("Sin medida: reproduce la obra entera, de principio a fin, y para el transporte."));
    juce::String text;
    EXPECT_FALSE (toggleCompare (run.p, true, text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("Para comparar hace falta una pasada: reproduce la obra entera."));
    EXPECT_FALSE (run.p.compareOn.load());

    // 9.9 s is 99 blocks: refused.
    run.play (toneSteps ({ { -30.0, 9.9 } }));
    // The stopped block of 480 samples adds nothing to the length: the pass counts 9.9 s exactly.
    EXPECT_NEAR (readLastPass (run.p).seconds, 9.9, 1e-9);
    EXPECT_EQ (adjustToTarget (run.p),
               juce::String::fromUTF8 ("La pasada es muy corta (menos de 10 s): reproduce la obra entera."));

    // 10.0 s: taken, the gain moves by about +16 dB; the same pass is refused next time.
    const auto pass = run.play (toneSteps ({ { -30.0, 10.0 } }));
    EXPECT_NEAR (pass.seconds, 10.0, 1e-9);
    EXPECT_TRUE (adjustToTarget (run.p).startsWith ("Ganancia: "));
    const double gainAfter = run.p.gain.load();
    // A tone at -30 LUFS needs about +16 dB to reach -14. The tolerance is half of a 0.1 dB step
    // plus a little, which allows for the rounding of the gain.
    EXPECT_NEAR (gainAfter, -14.0 - pass.integratedOutput, 0.051);
    // The pass was measured with the old gain, so using it again would work from an outdated
    // reading.
    EXPECT_EQ (adjustToTarget (run.p), juce::String::fromUTF8 ("Esta pasada ya se usó: reproduce la obra otra vez para "
                                                               "comprobar la ganancia nueva."));
    // The new gain changed the settings after the pass, so the next one is steady again.
    const auto again = run.play (toneSteps ({ { -30.0, 10.0 } }));
    EXPECT_TRUE (again.steady);
    EXPECT_NEAR (again.integratedOutput, -14.0, 0.6);
}

TEST (MasterPass, SettingsChangedMidPassAndSilentPass)
{
    setEnglishActive (false);
    PassRun run;
    // The transport is driven by hand because play would close the pass, and here the settings
    // must change while it is open.
    run.head.playing = true;
    runThrough (run.p, toneSteps ({ { -30.0, 6.0 } }), 480, &run.head);
    // The change falls between two halves of 6 s. Together they make 12 s, so the refusal cannot
    // be due to the ten-second minimum.
    run.p.glueOn.exchange (true);
    run.p.bumpSettings();
    runThrough (run.p, toneSteps ({ { -30.0, 6.0 } }), 480, &run.head);
    // The transport is still playing, so the answer is to wait and not to judge the unfinished
    // pass.
    EXPECT_EQ (adjustToTarget (run.p), juce::String::fromUTF8 ("Espera a que acabe la obra y para el transporte."));
    run.head.playing = false;
    runThrough (run.p, toneSteps ({ { -30.0, 0.1 } }), 480, &run.head);
    EXPECT_FALSE (readLastPass (run.p).steady);
    EXPECT_EQ (adjustToTarget (run.p),
               juce::String::fromUTF8 ("Los ajustes cambiaron mientras medía: vuelve a reproducir la obra."));

    PassRun quiet;
    // Eleven seconds is over the minimum length, so silence is the one reason left for refusing.
    // With no block above the gate there is no loudness to give, and the result is NaN.
    const auto silent = quiet.play (stereoOf (std::vector<float> (48000 * 11, 0.0f)));
    EXPECT_TRUE (std::isnan (silent.integratedOutput));
    EXPECT_EQ (adjustToTarget (quiet.p), juce::String::fromUTF8 ("En la pasada no sonó nada."));
    // A gain left from earlier work must be cleared even when the pass yields no bar gains, or it
    // would still act once levelling is switched on.
    quiet.p.barGains[5].exchange (2.0f);
    EXPECT_EQ (calculateFromPass (quiet.p),
               juce::String::fromUTF8 ("0 compases con ganancia propia. Activa «Nivelar secciones» para oírlo."));
    EXPECT_EQ (quiet.p.barGains[5].load(), 0.0f);
}

TEST (MasterPass, BarsFromTheHostDriveTheLevelling)
{
    setEnglishActive (false);
    // Four bars of 2 s at 120 BPM, 4/4: -20, -22, -26 and -14 LUFS as K-weighted 1 kHz tones.
    const double offset = -20.0;
    PassRun run;
    const auto pass = run.play (
        toneSteps ({ { offset + 0.0, 2.0 }, { offset - 2.0, 2.0 }, { offset - 6.0, 2.0 }, { offset + 6.0, 2.0 } }));
    // 8 s at 2 s per bar gives four entries; the stopped block must not open a fifth.
    ASSERT_EQ (pass.perBarLoudness.size(), 4u);
    EXPECT_TRUE (calculateFromPass (run.p).endsWith (
        juce::String::fromUTF8 (" compases con ganancia propia. Activa «Nivelar secciones» para oírlo.")));
    // The gains do not simply grow as bars get quieter: bar 2 is the quietest at -26 but gets
    // 0.625 dB, less than the 0.875 dB of bar 1 at -22.
    const float expected[] = { 0.25f, 0.875f, 0.625f, -0.75f };
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (run.p.barGains[(size_t) b].load(), expected[b], 0.08f) << b;

    // The same example on exact values.
    const auto gains = computeBarGains ({ -20.0, -22.0, -26.0, -14.0 });
    ASSERT_EQ (gains.size(), 4u);
    // The expected values are exact binary fractions, so float and double hold the same number.
    // The measured bars above need a tolerance of 0.08 dB instead.
    for (int b = 0; b < 4; ++b)
        EXPECT_DOUBLE_EQ (gains[(size_t) b], expected[b]);

    // Levelling on at -14 LUFS lifts bar 1; at -23 LUFS it does nothing.
    for (int target : { 0, 3 })
    {
        MasterProcessor p;
        HostTransport head;
        levelOneBar (p, head, target, 1);
        // 4 s cover bars 0 and 1. The level is taken over half a second in each, from 0.5 s and
        // from 3 s, away from the start and from the bar line at 2 s. The difference is thus the
        // gain of bar 1 alone.
        const auto out = runThrough (p, toneSteps ({ { -30.0, 4.0 } }), 480, &head);
        const double lift = 20.0 * std::log10 (std::sqrt (meanSquare (out[0].data() + 48000 * 3, 24000)) /
                                               std::sqrt (meanSquare (out[0].data() + 24000, 24000)));
        EXPECT_NEAR (lift, target == 0 ? 3.0 : 0.0, 0.05) << target;
    }
}

TEST (MasterPass, NoQuarterNotePositionMeansNoBars)
{
    setEnglishActive (false);
    MasterProcessor p;
    prepareMaster (p, 48000.0, 480);
    HostTransport head;
    // The position in quarter notes is left unset, unlike in the other tests, so the host says
    // that it plays but not where.
    head.playing = true;
    p.setPlayHead (&head);
    runThrough (p, toneSteps ({ { -20.0, 3.0 } }), 480, &head);
    head.playing = false;
    runThrough (p, toneSteps ({ { -20.0, 0.1 } }), 480, &head);
    const auto pass = readLastPass (p);
    // The pass itself is still measured. Just the split into bars is absent, and calculateFromPass
    // then answers as if there were no measurement.
    EXPECT_TRUE (pass.hasData);
    EXPECT_TRUE (pass.perBarLoudness.empty());
    EXPECT_EQ (
        calculateFromPass (p),
        juce::String::fromUTF8 ("Sin medida: reproduce la obra entera, de principio a fin, y para el transporte."));
}

TEST (MasterPass, BarIndexFollowsTheTimeSignature)
{
    // 6/8: three quarter notes a bar; a position exactly on a bar line is in the new bar.
    MasterProcessor p;
    prepareMaster (p, 48000.0, 480);
    HostTransport head;
    head.playing = true;
    // 6/8 has 6 * 4 / 8 = 3 quarter notes a bar. Reading it as 4/4 would give three bars in 6 s,
    // so the expected four prove that the signature is used. The stop comes on the next bar line
    // and must not add a bar.
    head.numerator = 6;
    head.denominator = 8;
    head.quarters = 0.0;
    p.setPlayHead (&head);
    // 1.5 s per bar at 120 BPM; 6 s of audio are bars 0 to 3.
    runThrough (p, toneSteps ({ { -20.0, 6.0 } }), 480, &head);
    head.playing = false;
    runThrough (p, toneSteps ({ { -20.0, 0.1 } }), 480, &head);
    EXPECT_EQ (readLastPass (p).perBarLoudness.size(), 4u);
}

TEST (MasterPass, CorrelationAndTheMonoWarning)
{
    for (bool inverted : { false, true })
    {
        PassRun run;
        auto s = toneSteps ({ { -20.0, 3.0 } });
        // Turning one side upside down gives a correlation of -1, and the two sides would cancel
        // in mono. That is the case that must bring the warning.
        if (inverted)
            for (auto& x : s[1])
                x = -x;
        run.play (s);
        EXPECT_NEAR (run.p.correlationLatest.load(), inverted ? -1.0f : 1.0f, 1e-3f);
        EXPECT_EQ (monoWarning (run.p.correlationMean.load(), run.p.correlationWorst.load()), inverted);
        // The text searched for below is Spanish, so the language is fixed first.
        setEnglishActive (false);
        const auto text = inputText (run.p.inputPeak.load(), run.p.correlationLatest.load(),
                                     run.p.correlationMean.load(), run.p.correlationWorst.load(), true);
        EXPECT_EQ (text.contains (juce::String::fromUTF8 ("cuidado en mono")), inverted) << text;
    }
}

TEST (MasterPass, CompareAtEqualLoudnessTakesTheDifferenceOfThePass)
{
    PassRun run;
    // The tone at -30 LUFS leaves at about -24, so output and input differ by the 6 dB of gain,
    // and that is what the comparison must store. A pass of 5 s is enough here, though the
    // adjustment would refuse it.
    run.p.gain.exchange (6.0f);
    run.p.bumpSettings();
    run.play (toneSteps ({ { -30.0, 5.0 } }));
    juce::String text;
    EXPECT_TRUE (toggleCompare (run.p, true, text));
    EXPECT_TRUE (run.p.compareOn.load());
    EXPECT_NEAR (run.p.compareGain.load(), 6.0f, 0.1f);
    EXPECT_TRUE (toggleCompare (run.p, false, text));
    EXPECT_FALSE (run.p.compareOn.load());
}

// The editor's reader against an audio thread that starts passes all the time:
// every copy it returns is one pass's, never a mix. The same case runs in the
// ThreadSanitizer build.
TEST (MasterPass, ReadLastPassWhilePassesRestart)
{
    MasterProcessor p;
    prepareMaster (p, 48000.0, 4800);
    HostTransport head;
    p.setPlayHead (&head);
    // Written by the audio thread and read by the loop below, so it has to be atomic.
    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 4800);
            juce::MidiBuffer midi;
            for (int k = 0; k < 3000; ++k)
            {
                // One block in seven is stopped, so each pass has at most six playing blocks of
                // 4800 samples, 0.6 s at 48 kHz. The length check below rests on this figure.
                head.playing = k % 7 != 0;
                // The level follows the pass number in five steps, so neighbouring passes carry
                // different loudness.
                const float level = 0.01f * (float) (1 + p.passCounter.load() % 5);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, 4800);
                // processBlock works in place, which is why the buffer is filled again before each
                // call.
                p.processBlock (buffer, midi);
            }
            done = true;
        });
    int reads = 0;
    while (!done)
    {
        const auto pass = readLastPass (p);
        // Before the first pass has closed there may be nothing to read, and such a copy is
        // skipped.
        if (pass.hasData)
            EXPECT_LE (pass.seconds, 0.6 + 1e-9);
        ++reads;
    }
    // The thread uses p and head by reference, so it must end before they go out of scope.
    audio.join();
    // Guards against an audio thread that finished before a single read took place, which would
    // leave nothing tested.
    EXPECT_GT (reads, 0);
}

TEST (MasterPass, WithoutAPlayHeadNoPassStartsAndTheLevellingRampsBack)
{
    MasterProcessor p;
    HostTransport head;
    // Bar 0 gets the 3 dB, and the one-second tone stays inside that bar of 2 s.
    levelOneBar (p, head, 0, 0);
    const auto tone = toneSteps ({ { -30.0, 1.0 } });
    const auto lifted = runThrough (p, tone, 480, &head);
    p.setPlayHead (nullptr);
    // No play head is set and none is passed, so the processor no longer knows the bar and the
    // lift has to fade out.
    const auto back = runThrough (p, tone, 480);
    // Measures the last quarter of the second, from sample 36000, when the ramp must be over.
    const auto levelOf = [] (const Signal& s) { return 10.0 * std::log10 (meanSquare (s[0].data() + 36000, 12000)); };
    EXPECT_NEAR (levelOf (lifted) - levelOf (back), 3.0, 0.05);
    EXPECT_NEAR (levelOf (back), levelOf (tone), 0.05);
    // The pass that ran stays the latest; without a transport none begins.
    const int passes = p.passCounter.load();
    runThrough (p, tone, 480);
    EXPECT_EQ (p.passCounter.load(), passes);
    // The count is 1 from the lifted run. Neither of the two runs without a play head may raise
    // it.
    EXPECT_EQ (passes, 1);
}
