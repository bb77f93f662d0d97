/*
 * Drives the stereo compressor with constant levels and checks the gain reduction it reports, in
 * dB, against the static curve and the attack and release times. The reduction lives in the
 * Compressor and carries over from block to block and through setCompressorParams, so the timing
 * and switching tests first settle it at one level and then change the level or the settings. The
 * last test checks which tracks get compressor settings of their own.
 */
#include "plugins/dsp/Compressor.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cantabel::test;

namespace
{
Compressor made (double fs, CompressorSettings s)
{
    Compressor c;
    setCompressorParams (c, s);
    prepareCompressor (c, fs);
    return c;
}

// Runs a constant-level signal (a DC pair, so the detector sees a steady
// mean square) for n samples.
void runLevel (Compressor& c, double dbMeanSquare, int n)
{
    // A constant v has mean square v * v, so its level is 20 log10 (v): -20 dB gives v = 0.1. The
    // buffers are dropped afterwards; what counts is the state left in c.
    const float v = (float) std::pow (10.0, dbMeanSquare / 20.0);
    std::vector<float> l ((size_t) n, v), r ((size_t) n, v);
    compressBlock (c, l.data(), r.data(), n);
}
} // namespace

TEST (TrackCompressor, StaticCurveFollowsThresholdRatioAndMaximum)
{
    CompressorSettings s;
    s.on = true;
    s.threshold = -20.0;
    s.ratio = 4.0;
    s.maximum = 6.0;
    struct Case
    {
        double level, reduction;
    };
    // The expected value is (level - threshold) * (1 - 1 / ratio), held between 0 and the maximum.
    // -16 is 4 dB over, so 4 * 0.75 = 3; -4 is 16 dB over, which would give 12 and stops at 6.
    for (auto c : { Case{ -30.0, 0.0 }, Case{ -20.0, 0.0 }, Case{ -16.0, 3.0 }, Case{ -14.0, 4.5 }, Case{ -4.0, 6.0 } })
    {
        auto comp = made (48000.0, s);
        runLevel (comp, c.level, 96000);
        EXPECT_NEAR (comp.reduction, c.reduction, 1e-3) << c.level;
    }
    // The gain applied is the reduction.
    auto comp = made (48000.0, s);
    runLevel (comp, -16.0, 96000);
    std::vector<float> l (10, 0.1f), r (10, 0.1f);
    compressBlock (comp, l.data(), r.data(), 10);
    // The reduction may move within the block, so the last sample is the one to compare with the
    // value left after it.
    EXPECT_NEAR (20.0 * std::log10 (l[9] / 0.1), -comp.reduction, 1e-4);
}

TEST (TrackCompressor, AttackAndReleaseReachSixtyThreePercentInTheirTime)
{
    const double fs = 48000.0;
    CompressorSettings s;
    s.on = true;
    s.threshold = -40.0;
    s.ratio = 2.0;
    s.maximum = 10.0;
    s.window = 0.1; // the detector follows at once
    s.attack = 20.0;
    s.release = 150.0;
    auto c = made (fs, s);
    runLevel (c, -20.0, (int) (0.020 * fs));
    // 20 dB over the threshold at ratio 2 asks for 10 dB. One attack time covers 1 - 1/e of the
    // way, about 6.32 dB; one release time from the full 10 dB leaves 1/e, about 3.68 dB.
    EXPECT_NEAR (c.reduction / 10.0, 1.0 - std::exp (-1.0), 0.01);
    runLevel (c, -20.0, (int) fs);
    EXPECT_NEAR (c.reduction, 10.0, 1e-3);
    runLevel (c, -80.0, (int) (0.150 * fs));
    EXPECT_NEAR (c.reduction / 10.0, std::exp (-1.0), 0.01);
}

TEST (TrackCompressor, RatioOneAndSwitchingOffStillRelease)
{
    CompressorSettings s;
    s.on = true;
    s.threshold = -40.0;
    s.maximum = 3.0;
    auto c = made (48000.0, s);
    runLevel (c, -10.0, 48000);
    ASSERT_NEAR (c.reduction, 3.0, 1e-3);
    auto one = s;
    // At ratio 1 the slope 1 - 1 / ratio is zero, so the target is 0 dB even 30 dB over the
    // threshold.
    one.ratio = 1.0;
    setCompressorParams (c, one);
    runLevel (c, -10.0, 2 * 48000);
    EXPECT_LT (c.reduction, 1e-3);

    // Off while reducing: it releases to nothing, then leaves the audio alone.
    setCompressorParams (c, s);
    runLevel (c, -10.0, 48000);
    auto off = s;
    off.on = false;
    setCompressorParams (c, off);
    std::vector<float> l (48000, 0.3f), r (48000, 0.3f);
    compressBlock (c, l.data(), r.data(), 48000);
    // The reduction built up before the switch still acts on the first sample, so there is no jump
    // of 3 dB.
    EXPECT_LT (l[0], 0.3f);
    compressBlock (c, l.data(), r.data(), 48000);
    std::vector<float> after (100, 0.3f), afterR (100, 0.3f);
    for (int i = 0; i < 20 && c.reduction >= 1e-4; ++i)
        compressBlock (c, after.data(), afterR.data(), 100);
    // The loop has attenuated this buffer, so it is refilled. The tail of the release must end at
    // exactly 0, or the samples would not come out bit for bit.
    std::fill (after.begin(), after.end(), 0.3f);
    compressBlock (c, after.data(), afterR.data(), 100);
    EXPECT_EQ (c.reduction, 0.0);
    EXPECT_EQ (after, std::vector<float> (100, 0.3f));

    // A NaN sample leaves as silence and the detector carries on.
    auto d = made (48000.0, s);
    std::vector<float> x (4800, 0.5f), y (4800, 0.5f);
    x[7] = std::numeric_limits<float>::quiet_NaN();
    compressBlock (d, x.data(), y.data(), 4800);
    EXPECT_EQ (x[7], 0.0f);
    EXPECT_TRUE (std::isfinite (d.reduction));
    EXPECT_TRUE (std::isfinite (x[4799]));
}

TEST (TrackCompressor, TrackSettingsByFamilyAndLibrary)
{
    const CompressorSettings defaults;
    EXPECT_EQ (trackCompressorSettings (1, 11, -20.0), defaults);        // strings
    EXPECT_EQ (trackCompressorSettings (0, 8, -20.0), defaults);         // no library
    // The indices below step by 45 (45 + 5, 90 + 30), and 135 = 3 * 45 is one too many.
    EXPECT_EQ (trackCompressorSettings (2, 135, -20.0), defaults);       // no such track
    EXPECT_EQ (trackCompressorSettings (2, 8, std::nan ("")), defaults); // not calibrated
    // Fields in order: on, threshold, ratio, attack, release, maximum, window.
    EXPECT_EQ (trackCompressorSettings (2, 8, -20.0), (CompressorSettings{ true, -14.0, 2.0, 10.0, 100.0, 3.0, 5.0 }));
    // A short-notes brass track.
    EXPECT_EQ (trackCompressorSettings (1, 45 + 5, -30.0),
               (CompressorSettings{ true, -24.0, 1.5, 20.0, 150.0, 2.0, 5.0 }));
    EXPECT_FALSE (trackCompressorSettings (1, 41, -20.0).on); // bombardino is not brass here
    EXPECT_TRUE (trackCompressorSettings (1, 44, -20.0).on);
    EXPECT_TRUE (trackCompressorSettings (2, 90 + 30, -20.0).on); // percussion layer index
}
