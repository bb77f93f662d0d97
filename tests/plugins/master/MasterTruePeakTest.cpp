// The ceiling as an independent meter reads it: libebur128's true peak of the
// plug-in's output on inter-sample test signals.
#include "MasterTestSupport.h"
#include "export/DawFileTools.h"
#include "plugins/dsp/DspTestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace
{
using namespace cantabel::test;

// Reads the highest true peak of all channels over the whole signal with libebur128, so the
// limiter is not judged by its own detector. The library wants interleaved frames and returns a
// linear peak. The floor of 1e-12 makes silence read -240 dB instead of minus infinity.
double referenceTruePeakDb (const Signal& s, double fs)
{
    const int channels = (int) s.size();
    const size_t n = s[0].size();
    auto* st = ebur128_init ((unsigned) channels, (unsigned long) fs, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (n * (size_t) channels);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[i * (size_t) channels + (size_t) c] = s[(size_t) c][i];
    ebur128_add_frames_float (st, interleaved.data(), n);
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak (st, (unsigned) c, &p);
        peak = std::max (peak, p);
    }
    ebur128_destroy (&st);
    return 20.0 * std::log10 (std::max (peak, 1e-12));
}

// The same reading with the plug-in's own interpolator. An interpolator remembers past samples, so
// there is a fresh one for each channel.
double ourTruePeakDb (const Signal& s)
{
    std::vector<TruePeakInterpolator> ips (s.size());
    for (auto& ip : ips)
        initTruePeakFilters (ip);
    std::vector<const float*> ch;
    for (auto& c : s)
        ch.push_back (c.data());
    return 20.0 * std::log10 (std::max (blockTruePeak (ips, ch.data(), (int) ch.size(), (int) s[0].size()), 1e-12));
}

struct Case
{
    const char* name;
    // Applied by the plug-in, not by make, so the tests add it to the input's reading when they
    // print it.
    double gainDb;
    std::function<std::vector<float> (double fs, int n)> make;
};

std::vector<Case> cases()
{
    // Most of these peak between the samples. The sine at a quarter of the rate, shifted by 45
    // degrees, has samples of only 0.707 but a peak of 1, about 3 dB higher. The pattern 1, 1, -1,
    // -1 is the same sine with its samples at full scale, so its peak is about 1.41, or +3 dBTP.
    return {
        { "fs/4 sine at 45 degrees", 0.0,
          [] (double fs, int n) { return sine (fs / 4.0, 1.0, fs, n, std::numbers::pi / 4.0); } },
        { "1, 1, -1, -1", 0.0,
          [] (double, int n)
          {
              std::vector<float> v ((size_t) n);
              for (int i = 0; i < n; ++i)
                  v[(size_t) i] = (i / 2) % 2 == 0 ? 1.0f : -1.0f;
              return v;
          } },
        { "lone full-scale sample", 0.0,
          [] (double, int n)
          {
              std::vector<float> v ((size_t) n, 0.0f);
              v[(size_t) n / 2] = 1.0f;
              return v;
          } },
        { "pink noise +12 dB", 12.0, [] (double, int n) { return pinkNoise (n, 0.1, 7u); } },
        { "19 kHz bursts", 0.0,
          [] (double fs, int n)
          {
              // At 48 kHz the tone sounds for 480 samples out of 4800. The sudden starts make the
              // limiter react from rest, and the pauses let it recover in between.
              auto v = sine (19000.0, 1.0, fs, n);
              const int period = (int) (fs * 0.1), on = (int) (fs * 0.01);
              for (int i = 0; i < n; ++i)
                  if (i % period >= on)
                      v[(size_t) i] = 0.0f;
              return v;
          } },
    };
}
} // namespace

TEST (MasterTruePeak, OutputStaysUnderTheCeilingAsLibebur128ReadsIt)
{
    std::printf ("%-26s %8s %8s %12s %12s %12s\n", "signal", "rate", "ceiling", "input dBTP", "ours dBTP",
                 "libebur128");
    for (double fs : { 44100.0, 48000.0 })
        for (double ceilingDb : { -1.0, -0.1 })
            for (const auto& c : cases())
            {
                // A new processor for every combination, so no gain reduction or delayed audio
                // from one signal leaks into the next.
                MasterProcessor p;
                p.ceiling.exchange ((float) ceilingDb);
                p.gain.exchange ((float) c.gainDb);
                p.bumpSettings();
                prepareMaster (p, fs, 512);
                const int n = (int) (fs * 3.0);
                const auto input = stereoOf (c.make (fs, n));
                const auto output = runThrough (p, input, 512);
                const double ours = ourTruePeakDb (output), reference = referenceTruePeakDb (output, fs);
                std::printf ("%-26s %8.0f %8.1f %12.2f %12.2f %12.2f\n", c.name, fs, ceilingDb,
                             referenceTruePeakDb (input, fs) + c.gainDb, ours, reference);
                // There is no tolerance here. The limiter's threshold lies 0.3 dB under the
                // ceiling (see LimiterEdgeCases), and that margin has to cover the differences
                // between the two meters.
                EXPECT_LE (reference, ceilingDb) << c.name << " at " << fs;
                EXPECT_LE (ours, ceilingDb) << c.name << " at " << fs;
            }
}

// The machine's CPU picks one build of the detector; the other one is run
// here too, so a CPU without AVX2 gets the output tested on this one.
TEST (MasterTruePeak, BothDetectorBuildsHoldTheCeilingAndAgree)
{
    // The chosen build applies to the whole process. A destructor sets it back even when an ASSERT
    // leaves the test early, so later tests run with the automatic choice.
    struct Restore
    {
        ~Restore() { chooseDetectorBuild (DetectorBuild::automatic); }
    } restore;
    // The portable build comes first and is the one the other is compared with. On a CPU without
    // the wide one, the comparison has nothing to do but the ceiling is still checked.
    std::vector<DetectorBuild> builds = { DetectorBuild::portable };
    if (wideDetectorAvailable())
        builds.push_back (DetectorBuild::wide);
    const double fs = 48000.0;
    for (const auto& c : cases())
    {
        std::vector<Signal> outputs;
        for (const auto build : builds)
        {
            // Chosen before the processor is made and prepared, so that its whole run uses one
            // build.
            chooseDetectorBuild (build);
            MasterProcessor p;
            p.gain.exchange ((float) c.gainDb);
            p.bumpSettings();
            prepareMaster (p, fs, 512);
            outputs.push_back (runThrough (p, stereoOf (c.make (fs, (int) fs * 2)), 512));
            EXPECT_LE (referenceTruePeakDb (outputs.back(), fs), -1.0) << c.name << ", build " << (int) build;
            EXPECT_LE (ourTruePeakDb (outputs.back()), -1.0) << c.name << ", build " << (int) build;
        }
        // The builds differ only in rounding (one fuses multiply and add).
        for (size_t b = 1; b < outputs.size(); ++b)
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < outputs[0][ch].size(); ++i)
                    ASSERT_NEAR (outputs[b][ch][i], outputs[0][ch][i], 1e-5f) << c.name << " at " << i;
    }
}

TEST (MasterTruePeak, LoneSampleIsReducedBeforeItLeaves)
{
    TruePeakLimiter l;
    // Set before prepareLimiter, so that the threshold read further down belongs to this ceiling.
    l.ceiling = -1.0;
    prepareLimiter (l, 48000.0, 1);
    const int delay = limiterDelay (l);
    ASSERT_EQ (delay, 167);
    const int n = 1000, at = 400;
    std::vector<float> x ((size_t) n, 0.0f);
    x[(size_t) at] = 1.0f;
    std::vector<float> gains;
    // One sample at a time, reading the gain that each output took.
    for (int i = 0; i < n; ++i)
    {
        // The limiter works in place, so each call replaces x[i] with the output of that moment.
        // With blocks of one sample, l.gain afterwards is the gain that this output took.
        float* ch[1] = { &x[(size_t) i] };
        limitBlock (l, ch, 1, 1);
        gains.push_back ((float) l.gain);
    }
    // The sample leaves at + delay; the detection came L - 1 samples before that.
    EXPECT_NEAR (x[(size_t) (at + delay)], (float) l.threshold, 1e-4f);
    EXPECT_LE (gains[(size_t) (at + delay)], l.threshold + 1e-9);
    // The gain has to come down before the peak leaves at 400 + 167 = 567. It is still 1 two
    // samples before firstFall, below 1 at firstFall, and down at the threshold when the
    // full-scale sample comes out.
    const int firstFall = at + delay - (l.lookAhead - 1);
    // The reconstruction just before the sample already rises over the threshold.
    EXPECT_EQ (gains[(size_t) firstFall - 2], 1.0f);
    EXPECT_LT (gains[(size_t) firstFall], 1.0f);
    // The interpolated values only steer the gain. If they got into the audio, the filter's
    // ringing would show around the lone sample.
    for (int i = 0; i < n; ++i)
        if (i != at + delay)
            EXPECT_LT (std::abs (x[(size_t) i]), 1e-6f) << i;
}

TEST (MasterTruePeak, LimiterEdgeCases)
{
    // Samples under the threshold whose reconstruction is over it are reduced.
    TruePeakLimiter l;
    l.ceiling = -1.0;
    prepareLimiter (l, 48000.0, 1);
    // The peak is at -0.5 dB, but at a quarter of the rate and 45 degrees the samples reach only
    // 0.667, about -3.5 dB. A limiter that looked at samples alone would do nothing under a
    // ceiling of -1.
    auto tone = sine (12000.0, std::pow (10.0, -0.5 / 20.0), 48000.0, 4800, std::numbers::pi / 4.0);
    float* ch[1] = { tone.data() };
    limitBlock (l, ch, 1, (int) tone.size());
    EXPECT_GT (l.largestReductionDb, 0.4);

    // Silence: the gain stays at 1.
    TruePeakLimiter quiet;
    prepareLimiter (quiet, 44100.0, 2);
    std::vector<float> zeros (4096, 0.0f);
    // Both channels point at the same zeros, which does no harm since writing back silence changes
    // nothing.
    float* both[2] = { zeros.data(), zeros.data() };
    limitBlock (quiet, both, 2, 2048);
    EXPECT_EQ (quiet.gain, 1.0);
    EXPECT_EQ (quiet.reductionDb, 0.0);
    EXPECT_EQ (limiterDelay (quiet), 155);

    // A ceiling above 0 dB is taken as 0.
    setLimiterParams (quiet, 2.0, 150.0);
    EXPECT_EQ (quiet.ceiling, 0.0);
    // The threshold keeps 0.3 dB under the ceiling, about 0.966 for a ceiling of 0 dB.
    EXPECT_NEAR (quiet.threshold, std::pow (10.0, -0.3 / 20.0), 1e-12);
}

TEST (MasterTruePeak, InterpolatorPassesConstantsAndFindsTheInterSamplePeak)
{
    TruePeakInterpolator ip;
    initTruePeakFilters (ip);
    for (int k = 0; k < TruePeakInterpolator::phases; ++k)
    {
        // A constant input comes out of each phase multiplied by the sum of that phase's
        // coefficients. With any sum but 1, a steady level would read too high or too low at that
        // position between samples.
        double sum = 0.0;
        for (const auto& row : ip.coefficients)
            sum += row[(size_t) k];
        EXPECT_NEAR (sum, 1.0, 1e-12);
    }
    double peak = 0.0;
    // The samples are only 0.707, or -3 dB, so a reading near 0 dB can come only from the
    // interpolated positions.
    const auto tone = sine (12000.0, 1.0, 48000.0, 400, std::numbers::pi / 4.0);
    for (float x : tone)
        peak = std::max (peak, truePeakSample (ip, x));
    // The short Kaiser filter ripples by about 0.1 dB at a quarter of the rate.
    EXPECT_NEAR (20.0 * std::log10 (peak), 0.0, 0.15);
}

// Signals made by sox, read back as raw floats: a full-scale square wave, a
// sawtooth and pink noise normalised to -0.1 dBFS, 1.5 s each, at both rates,\n// 3 dB louder through the gain.
TEST (MasterTruePeak, SoxSignalsLeaveUnderTheCeiling)
{
    if (!juce::File ("/usr/bin/sox").existsAsFile())
        GTEST_SKIP() << "sox is not installed";
    // createTempFile only picks an unused name; the folder itself is made in the next line.
    const auto folder = juce::File::createTempFile ("master-sox");
    ASSERT_TRUE (folder.createDirectory());
    // Each argument is a string of its own, so no shell quoting is needed.
    const std::vector<juce::StringArray> effects = { { "synth", "1.5", "square", "997" },
                                                     { "synth", "1.5", "sawtooth", "3001" },
                                                     { "synth", "1.5", "pinknoise", "norm", "-0.1" } };
    for (double fs : { 44100.0, 48000.0 })
        for (const auto& effect : effects)
        {
            const auto raw = folder.getChildFile ("signal.raw");
            // -R: the same noise every run, so a pass or a failure repeats.
            juce::StringArray command{
                "sox", "-R", "-n", "-t", "f32", "-r", juce::String ((int) fs), "-c", "2", raw.getFullPathName()
            };
            // sox takes its effects after the output file, so they go last.
            command.addArray (effect);
            ASSERT_TRUE (runTool (command).ok) << command.joinIntoString (" ");
            juce::MemoryBlock data;
            ASSERT_TRUE (raw.loadFileAsData (data));
            // A frame is two 4-byte floats: 1.5 s at 48 kHz give 576000 bytes, so 72000 frames.
            const size_t frames = data.getSize() / (2 * sizeof (float));
            Signal input (2, std::vector<float> (frames));
            const auto* samples = static_cast<const float*> (data.getData());
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                    input[(size_t) c][i] = samples[i * 2 + (size_t) c];
            // 3 dB of gain so that every signal goes over the ceiling.
            MasterProcessor p;
            p.gain.exchange (3.0f);
            p.bumpSettings();
            prepareMaster (p, fs, 512);
            const auto output = runThrough (p, input, 512);
            const double reference = referenceTruePeakDb (output, fs);
            std::printf ("sox %-24s %8.0f  input %6.2f dBTP  output %6.2f dBTP (libebur128)\n",
                         effect.joinIntoString (" ").toRawUTF8(), fs, referenceTruePeakDb (input, fs) + 3.0, reference);
            // Makes sure the limiter had something to do: a signal already under the ceiling would
            // pass the next check with no limiting at all.
            EXPECT_GT (referenceTruePeakDb (input, fs) + 3.0, -1.0) << effect.joinIntoString (" ");
            EXPECT_LE (reference, -1.0) << effect.joinIntoString (" ") << " at " << fs;
        }
    folder.deleteRecursively();
}
