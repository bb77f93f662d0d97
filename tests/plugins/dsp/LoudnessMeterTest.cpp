/*
 * Runs the loudness meter on synthetic signals and compares its momentary, short-term, integrated
 * and peak readings with libebur128, with known target levels and with other runs of the meter
 * itself. A meter is prepared for a rate and channel count, then fed through process, whose last
 * argument says whether the transport is playing. Loudness moves in blocks of 100 ms: momentary
 * spans four of them, short-term thirty, and integrated gathers only what was played.
 */
#include "plugins/dsp/LoudnessMeter.h"

#include "DspTestSupport.h"
#include "balance/libdsp/LoudnessUnits.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

using namespace cantabel::test;

namespace
{
// A stereo test signal: the same samples in both channels.
struct Signal
{
    std::string name;
    std::vector<float> left, right;
    // Set where the level holds throughout; only then is the integrated value compared with the
    // reference.
    bool steady = false;
};

// A 1 kHz stereo sine whose level steps through (seconds, dBFS) segments,
// phase-continuous across the steps.
Signal steppedSine (std::string name, double fs, std::vector<std::pair<double, double>> segments, int repeats,
                    bool steady, double frequency = 1000.0)
{
    Signal s{ std::move (name), {}, {}, steady };
    // Kept outside both loops, so a step changes the level alone. Restarting the phase would add a
    // click whose energy spreads over other frequencies.
    double phase = 0.0;
    for (int r = 0; r < repeats; ++r)
        for (auto [seconds, dbfs] : segments)
        {
            // Rounded, because a product such as 1.34 * 48000 may land just below 64320 and
            // truncation would then lose a sample.
            const int n = (int) std::lround (seconds * fs);
            const double amplitude = dbfsToAmplitude (dbfs);
            for (int i = 0; i < n; ++i)
            {
                s.left.push_back ((float) (amplitude * std::sin (phase)));
                phase += 2.0 * std::numbers::pi * frequency / fs;
            }
        }
    s.right = s.left;
    return s;
}

// The order matters: other tests pick signals by index, 0 and 1 for the steady tones of cases 1
// and 2, and 2 for the stepped case 9.
std::vector<Signal> tech3341Signals (double fs)
{
    std::vector<Signal> out;
    out.push_back (steppedSine ("case 1: 1 kHz at -23 dBFS", fs, { { 20.0, -23.0 } }, 1, true));
    out.push_back (steppedSine ("case 2: 1 kHz at -33 dBFS", fs, { { 20.0, -33.0 } }, 1, true));
    out.push_back (
        steppedSine ("case 9: -20/-30 dBFS, 1.34/1.66 s", fs, { { 1.34, -20.0 }, { 1.66, -30.0 } }, 5, false));
    out.push_back (
        steppedSine ("case 12: -20/-30 dBFS, 0.18/2.22 s", fs, { { 0.18, -20.0 }, { 2.22, -30.0 } }, 5, false));
    out.push_back (steppedSine ("997 Hz at -20 dBFS", fs, { { 10.0, -20.0 } }, 1, true, 997.0));
    Signal pink{ "pink noise at -23 dBFS RMS", pinkNoise ((int) (10 * fs), dbfsToAmplitude (-23.0), 7u), {}, true };
    // Another seed makes the channels uncorrelated while their RMS stays equal, so this signal
    // also covers channels that differ.
    pink.right = pinkNoise ((int) (10 * fs), dbfsToAmplitude (-23.0), 8u);
    out.push_back (std::move (pink));
    return out;
}

// The libebur128 side of the comparison: a stereo state fed with the same samples as the meter. It
// owns the library state and frees it when it goes out of scope.
struct Reference
{
    // ebur128_destroy takes the address of the pointer and sets it to null, so a lambda adapts it
    // to the deleter's signature.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state{ nullptr,
                                                                     [] (ebur128_state* s) { ebur128_destroy (&s); } };
    std::vector<float> interleaved;

    explicit Reference (double fs)
    {
        // Each reading needs its mode requested here. The call returns null on failure, which the
        // test checks before adding samples.
        state.reset (ebur128_init (2, (unsigned long) fs,
                                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    }
    void add (const float* l, const float* r, int n)
    {
        // The library wants left and right alternating, so n frames take 2n floats, yet the count
        // passed on is in frames. The buffer is a member so that its memory is reused from call to
        // call.
        interleaved.resize ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) i * 2] = l[i];
            interleaved[(size_t) i * 2 + 1] = r[i];
        }
        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) n);
    }
    double momentary() const
    {
        double v = 0.0;
        ebur128_loudness_momentary (state.get(), &v);
        return v;
    }
    double shortTerm() const
    {
        double v = 0.0;
        ebur128_loudness_shortterm (state.get(), &v);
        return v;
    }
    double integrated() const
    {
        double v = 0.0;
        ebur128_loudness_global (state.get(), &v);
        return v;
    }
    // The larger of the two channel peaks as a linear amplitude; the caller turns it into dBFS.
    double peak() const
    {
        double a = 0.0, b = 0.0;
        ebur128_sample_peak (state.get(), 0, &a);
        ebur128_sample_peak (state.get(), 1, &b);
        return std::max (a, b);
    }
};

// Feeds a whole signal in chunks of the given size.
void feed (LoudnessMeter& meter, const Signal& s, int chunk, bool playing = true)
{
    const int n = (int) s.left.size();
    for (int done = 0; done < n; done += chunk)
    {
        // The last chunk is shorter when the signal is not a multiple of the chunk size. Both
        // channels must be equally long, since only the left one is measured.
        const int len = std::min (chunk, n - done);
        const float* ch[2] = { s.left.data() + done, s.right.data() + done };
        meter.process (ch, 2, len, playing);
    }
}
} // namespace

// The parameter is the sample rate in Hz.
class LoudnessTech3341 : public ::testing::TestWithParam<double>
{
};

// Every 100 ms boundary: momentary once four blocks exist, short-term once
// thirty exist (libebur128 counts the unfilled part of its window as
// silence); integrated at the end of the steady signals; the sample peak.
TEST_P (LoudnessTech3341, AgreesWithLibebur128)
{
    const double fs = GetParam();
    for (const auto& s : tech3341Signals (fs))
    {
        LoudnessMeter meter;
        meter.prepare (fs, 2);
        Reference ref (fs);
        ASSERT_NE (ref.state, nullptr);
        // Feeding exactly one block per step makes both meters finish their blocks together, so
        // each comparison covers the same samples.
        const int block = meter.samplesPerBlock();
        const int n = (int) s.left.size();
        // The maxima start at -300, below the -200 the meter shows before its first block, so a
        // real reading replaces them.
        double worstM = 0.0, worstS = 0.0, maxM = -300.0, maxRefM = -300.0, maxS = -300.0, maxRefS = -300.0;
        // k counts the blocks fed so far, including this one. A remainder shorter than a block is
        // left out for both meters.
        for (int done = 0, k = 1; done + block <= n; done += block, ++k)
        {
            const float* ch[2] = { s.left.data() + done, s.right.data() + done };
            meter.process (ch, 2, block, true);
            ref.add (ch[0], ch[1], block);
            if (k >= 4)
            {
                // The largest gap over the run is kept, so one bad block fails the test even if
                // the later ones agree.
                worstM = std::max (worstM, std::fabs (meter.momentaryLufs() - ref.momentary()));
                maxM = std::max (maxM, (double) meter.momentaryLufs());
                maxRefM = std::max (maxRefM, ref.momentary());
            }
            if (k >= 30)
            {
                worstS = std::max (worstS, std::fabs (meter.shortTermLufs() - ref.shortTerm()));
                maxS = std::max (maxS, (double) meter.shortTermLufs());
                maxRefS = std::max (maxRefS, ref.shortTerm());
            }
        }
        std::printf ("[%g Hz] %s: max M %.3f (libebur128 %.3f), max S %.3f (libebur128 %.3f), I %.3f (libebur128 "
                     "%.3f), peak %.4f dBFS (libebur128 %.4f)\n",
                     fs, s.name.c_str(), maxM, maxRefM, maxS, maxRefS, meter.integratedLufs(), ref.integrated(),
                     meter.peakDbfs(), 20.0 * std::log10 (ref.peak()));
        EXPECT_LT (worstM, 0.1) << s.name;
        EXPECT_LT (worstS, 0.1) << s.name;
        if (s.steady)
            EXPECT_NEAR (meter.integratedLufs(), ref.integrated(), 0.1) << s.name;
        // Exact equality works because a sample peak involves no summing or filtering, and both
        // sides go through the same formula before the cast to float.
        EXPECT_EQ (meter.peakDbfs(), (float) (20.0 * std::log10 (ref.peak()))) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessTech3341, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (LoudnessMeter, ReadsTheTech3341Targets)
{
    // The standard's own expectations, independent of the reference library.
    const double fs = 48000.0;
    const auto signals = tech3341Signals (fs);
    struct Expect
    {
        int signal;
        double value;
    };
    // A sine peaking at -23 dBFS has a mean square 3 dB lower, and the two channels added together
    // make up those 3 dB, so the target equals the peak level.
    for (auto [index, target] : { Expect{ 0, -23.0 }, Expect{ 1, -33.0 } })
    {
        LoudnessMeter meter;
        meter.prepare (fs, 2);
        feed (meter, signals[(size_t) index], 512);
        EXPECT_NEAR (meter.momentaryLufs(), target, 0.1);
        EXPECT_NEAR (meter.shortTermLufs(), target, 0.1);
        EXPECT_NEAR (meter.integratedLufs(), target, 0.1);
    }
    // Case 9's short-term maximum is -23 LUFS.
    LoudnessMeter meter;
    meter.prepare (fs, 2);
    const auto& s9 = signals[2];
    float maxS = -300.0f;
    // 4800 samples are one 100 ms block at 48 kHz.
    for (size_t done = 0; done + 4800 <= s9.left.size(); done += 4800)
    {
        const float* ch[2] = { s9.left.data() + done, s9.right.data() + done };
        meter.process (ch, 2, 4800, true);
        // The first reading counted comes after 31 blocks. By then the 3 s window is full, so
        // averages over a shorter start, which holds mostly the louder segment, do not raise the
        // maximum.
        if (done >= 30 * 4800)
            maxS = std::max (maxS, meter.shortTermLufs());
    }
    // One cycle lasts 1.34 + 1.66 = 3 s, so a full window holds exactly one cycle wherever it
    // starts. Its mean power is (1.34 * 0.01 + 1.66 * 0.001) / 3 = 0.00502, or -22.99 dB.
    EXPECT_NEAR (maxS, -23.0, 0.1);
}

TEST (LoudnessMeter, BlockPartitionsAgree)
{
    const double fs = 48000.0;
    // Case 9 steps after 1.34 s, in the middle of a block, so a block boundary in the wrong place
    // would change the readings.
    const auto s = tech3341Signals (fs)[2];
    LoudnessMeter whole;
    whole.prepare (fs, 2);
    feed (whole, s, 4800);
    // Single samples, a size that does not divide 4800, exactly one block, and one sample more,
    // which makes a call run over a block boundary.
    for (int chunk : { 1, 17, 4800, 4801 })
    {
        LoudnessMeter meter;
        meter.prepare (fs, 2);
        feed (meter, s, chunk);
        EXPECT_NEAR (meter.momentaryLufs(), whole.momentaryLufs(), 0.001) << chunk;
        EXPECT_NEAR (meter.shortTermLufs(), whole.shortTermLufs(), 0.001) << chunk;
        EXPECT_NEAR (meter.integratedLufs(), whole.integratedLufs(), 0.001) << chunk;
        EXPECT_EQ (meter.peakDbfs(), whole.peakDbfs()) << chunk;
    }
}

TEST (LoudnessMeter, MomentaryMovesOnlyWhenABlockCompletes)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    // The readings before any block or sample: -200 for loudness and -120 for the peak.
    EXPECT_EQ (meter.momentaryLufs(), -200.0f);
    EXPECT_EQ (meter.peakDbfs(), -120.0f);
    const auto tone = sine (1000.0, dbfsToAmplitude (-23.0), 48000.0, 4800);
    const float* ch[2] = { tone.data(), tone.data() };
    // One sample short of a block, so the loudness must not move yet.
    meter.process (ch, 2, 4799, false);
    EXPECT_EQ (meter.momentaryLufs(), -200.0f);
    const float* rest[2] = { tone.data() + 4799, tone.data() + 4799 };
    meter.process (rest, 2, 1, false);
    // One block: momentary and short-term average what there is.
    EXPECT_NEAR (meter.momentaryLufs(), -23.0, 0.2);
    // Both windows hold the same single block, so the two averages are identical.
    EXPECT_EQ (meter.momentaryLufs(), meter.shortTermLufs());
    // Not playing: no integrated value yet.
    EXPECT_EQ (meter.integratedLufs(), -200.0f);
}

TEST (LoudnessMeter, SilenceNinthChannelAndNonFiniteSamples)
{
    const double fs = 48000.0;
    const int n = 48000;
    std::vector<float> zeros ((size_t) n, 0.0f);
    {
        LoudnessMeter meter;
        meter.prepare (fs, 2);
        const float* ch[2] = { zeros.data(), zeros.data() };
        meter.process (ch, 2, n, true);
        EXPECT_FLOAT_EQ (meter.momentaryLufs(), (float) powerToLufs (0.0));
        // Silence that was played counts as measured and reads about -200.7, which sets it apart
        // from the -200 of a meter that has no value yet.
        EXPECT_NEAR (meter.integratedLufs(), -200.7, 0.01);
        EXPECT_EQ (meter.peakDbfs(), -120.0f);
    }
    {
        // Eight quiet channels, then a loud ninth that must not count.
        const auto quiet = sine (1000.0, 0.01, fs, n);
        const auto loud = sine (1000.0, 1.0, fs, n);
        const float* nine[9] = { quiet.data(), quiet.data(), quiet.data(), quiet.data(), quiet.data(),
                                 quiet.data(), quiet.data(), quiet.data(), loud.data() };
        LoudnessMeter a, b;
        a.prepare (fs, 9);
        b.prepare (fs, 8);
        a.process (nine, 9, n, true);
        b.process (nine, 8, n, true);
        // The ninth channel is 40 dB louder than the others, so counting it would show at once.
        // Equality is exact because both meters then work on the same eight channels.
        EXPECT_EQ (a.momentaryLufs(), b.momentaryLufs());
        EXPECT_EQ (a.integratedLufs(), b.integratedLufs());
        EXPECT_EQ (a.peakDbfs(), b.peakDbfs());
    }
    {
        // A chunk with NaN and infinity, then the tone again: the readings
        // come back to those of a clean run instead of sticking.
        auto tone = sine (1000.0, dbfsToAmplitude (-23.0), fs, 5 * n);
        auto broken = tone;
        // Both bad samples fall in the first block. The run has 50 blocks, so the windows of four
        // and thirty blocks have long moved past them at the end, while the integrated value spans
        // the whole run and gets a wider tolerance.
        broken[1000] = std::numeric_limits<float>::quiet_NaN();
        broken[1001] = std::numeric_limits<float>::infinity();
        LoudnessMeter clean, hit;
        clean.prepare (fs, 1);
        hit.prepare (fs, 1);
        const float* c[1] = { tone.data() };
        const float* h[1] = { broken.data() };
        clean.process (c, 1, 5 * n, true);
        hit.process (h, 1, 5 * n, true);
        EXPECT_TRUE (std::isfinite (hit.integratedLufs()));
        EXPECT_NEAR (hit.momentaryLufs(), clean.momentaryLufs(), 0.001);
        EXPECT_NEAR (hit.shortTermLufs(), clean.shortTermLufs(), 0.001);
        EXPECT_NEAR (hit.integratedLufs(), clean.integratedLufs(), 0.01);
        // Infinity must not become the held peak, which no later sample could exceed.
        EXPECT_EQ (hit.peakDbfs(), clean.peakDbfs());
    }
}

TEST (LoudnessMeter, IntegratedRestartsWithTheTransportAndHoldsWhileStopped)
{
    const double fs = 48000.0;
    const auto loudTone = sine (1000.0, dbfsToAmplitude (-20.0), fs, 48000);
    const auto quietTone = sine (1000.0, dbfsToAmplitude (-40.0), fs, 48000);
    const float* loud[2] = { loudTone.data(), loudTone.data() };
    const float* quiet[2] = { quietTone.data(), quietTone.data() };
    LoudnessMeter meter;
    meter.prepare (fs, 2);
    meter.process (loud, 2, 48000, true);
    const float afterLoud = meter.integratedLufs();
    EXPECT_NEAR (afterLoud, -20.0, 0.1);
    // Stopped, the integrated value holds while the momentary one goes on following the input.
    meter.process (quiet, 2, 48000, false);
    EXPECT_EQ (meter.integratedLufs(), afterLoud);
    EXPECT_NEAR (meter.momentaryLufs(), -40.0, 0.1);
    // Going from stopped to playing starts a new integration. Had the loud second been kept, its
    // hundredfold power would hold the result far above -40.
    meter.process (quiet, 2, 48000, true);
    EXPECT_NEAR (meter.integratedLufs(), -40.0, 0.1);
    // The held peak stays until reset.
    EXPECT_NEAR (meter.peakDbfs(), -20.0, 0.01);
    meter.resetPeak();
    // 480 samples are ten periods of the tone but only a tenth of a block, so the peak must update
    // without waiting for a block to finish.
    meter.process (quiet, 2, 480, true);
    EXPECT_NEAR (meter.peakDbfs(), -40.0, 0.05);
}
