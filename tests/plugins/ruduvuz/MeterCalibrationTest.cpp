// The meter's calibration identification, fed block by block as a host plays.

#include "plugins/ruduvuz/MeterCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// Inverts LUFS = -0.691 + 10 log10 (mean square): -20 LUFS gives 10^-1.9309, about 0.0117.
double meanSquareOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

// Plays blocks of `blockBeats` from beat 0 to `endBeat`; level(beat) gives the
// block's loudness at its start.
void play (MeterCalibration& c, double endBeat, double blockBeats, const std::function<double (double)>& level)
{
    // The last block may run past endBeat: 40 beats in blocks of 2.2 take 19 blocks and end at
    // 41.8.
    for (double a = 0.0; a < endBeat; a += blockBeats)
    {
        BandArray bands{};
        // Every band gets the full mean square, not a share of it, so a test can expect the same
        // level in any band.
        bands.fill (meanSquareOf (level (a)));
        // Read before the step, so the block that brings the meter into state 3 is itself still
        // passed without bands.
        const bool measuring = c.state == 3;
        meterCalibrationStep (c, a, a + blockBeats, meanSquareOf (level (a)), 512, true, measuring ? &bands : nullptr);
    }
}

// Sync on beat 0 for half a beat, then notes at -20 LUFS in the given slots,
// each starting `late` beats after its slot's start and holding 4 beats.
std::function<double (double)> calibrationRun (std::vector<int> ordinals, double late = 0.0)
{
    // Captured by value, because the returned function outlives the arguments.
    return [ordinals, late] (double beat)
    {
        if (beat < 0.5)
            return -18.0;
        for (int g : ordinals)
        {
            // Slots are 6 beats apart from beat 6 on: ordinal 3 starts at beat 24 and sounds until
            // 28.
            const double start = 6.0 + 6.0 * g + late;
            if (beat >= start && beat < start + 4.0)
                return -20.0;
        }
        return -90.0;
    };
}
} // namespace

TEST (MeterCalibration, AnOnsetUpTo1Point5BeatsOffItsSlotIsStillIdentified)
{
    struct Case
    {
        double late;
        int state;
        int detected;
    };
    // For ordinal 3 the onsets fall on beats 24, 25.4, 22.6 and 25.6. The last is 1.6 beats off
    // its slot and 4.4 before the next one at 30, so it belongs to neither and the run ends in
    // state 5.
    for (const Case& c : { Case{ 0.0, 4, 3 }, Case{ 1.4, 4, 3 }, Case{ -1.4, 4, 3 }, Case{ 1.6, 5, -1 } })
    {
        MeterCalibration cal;
        // With -1 no ordinal is expected and the onset alone decides.
        resetMeterCalibration (cal, -1, 8);
        play (cal, 60.0, 0.05, calibrationRun ({ 3 }, c.late));
        EXPECT_EQ (cal.state, c.state) << c.late;
        EXPECT_EQ (cal.detectedOrdinal, c.detected) << c.late;
        // Shifted notes are checked for identification only, not for level.
        if (c.state == 4 && c.late == 0.0)
        {
            EXPECT_EQ (cal.measuredOrdinal, 3);
            EXPECT_NEAR (cal.measuredLevel, -20.0, 0.01);
            // Asserted, so that the index below is valid.
            ASSERT_EQ (cal.bandLevels.size(), 31u);
            // Band levels lack the -0.691 offset of LUFS: the expected value is -20 + 0.691 =
            // -19.309 dB.
            EXPECT_NEAR (cal.bandLevels[5], 10.0 * std::log10 (meanSquareOf (-20.0)), 0.01);
        }
    }
}

TEST (MeterCalibration, AnExpectedOrdinalSkipsTheNotesOfEarlierTracks)
{
    MeterCalibration cal;
    // Expects ordinal 2 at beat 18; the notes at beats 6 and 12 must not be taken for it.
    resetMeterCalibration (cal, 2, 4);
    play (cal, 40.0, 0.05, calibrationRun ({ 0, 1, 2 }));
    EXPECT_EQ (cal.state, 4);
    EXPECT_EQ (cal.detectedOrdinal, 2);
    EXPECT_EQ (cal.measuredOrdinal, 2);

    MeterCalibration elsewhere;
    // Ordinal 4 would start at beat 30, but the last note starts at 24. The meter must give up
    // rather than settle for a neighbour.
    resetMeterCalibration (elsewhere, 4, 4); // the chosen track is not calibrated
    play (elsewhere, 60.0, 0.05, calibrationRun ({ 0, 1, 2, 3 }));
    EXPECT_EQ (elsewhere.state, 5) << "no onset of its own before the timeout";
    EXPECT_EQ (elsewhere.measuredOrdinal, -1);
}

TEST (MeterCalibration, ABlockLongerThanTheWindowEndsMeasuredWithoutALevel)
{
    MeterCalibration cal;
    resetMeterCalibration (cal, -1, 4);
    // Blocks start at 11.0, 13.2, 15.4 and 17.6 around the note from 12 to 16. The first loud one
    // is 1.2 beats late, close enough to identify, but too long to yield a level: state 4 then
    // comes with ordinal -1 and a NaN, so the state alone does not promise a measurement.
    play (cal, 40.0, 2.2, calibrationRun ({ 1 }));
    EXPECT_EQ (cal.state, 4);
    EXPECT_EQ (cal.measuredOrdinal, -1);
    EXPECT_TRUE (std::isnan (cal.measuredLevel));
}

TEST (MeterCalibration, ASustainedSoundIsNotTheCalibration)
{
    MeterCalibration cal;
    resetMeterCalibration (cal, -1, 4);
    // The level never drops after the sync, so there is no gap from which a note could rise.
    play (cal, 10.0, 0.05, [] (double) { return -20.0; });
    EXPECT_EQ (cal.state, 5);
}

TEST (MeterCalibration, StoppingReturnsToWaitingAndKeepsTheLastMeasurement)
{
    MeterCalibration cal;
    resetMeterCalibration (cal, -1, 4);
    play (cal, 40.0, 0.05, calibrationRun ({ 0 }));
    ASSERT_EQ (cal.state, 4);
    // The step carries on at beat 40, but reports a stopped transport and no bands. Only the state
    // goes back; the result stays readable.
    meterCalibrationStep (cal, 40.0, 40.05, 0.0, 512, false, nullptr);
    EXPECT_EQ (cal.state, 0);
    EXPECT_EQ (cal.measuredOrdinal, 0);
    EXPECT_NEAR (cal.measuredLevel, -20.0, 0.01);
}

TEST (AttackMeter, FindsTheSyncHitsOnsetWithinOneMillisecond)
{
    const double fs = 48000.0, bpm = 120.0;
    // Beats per sample, 1/24000 here; it turns sample positions into the timeline positions the
    // meter takes.
    const double q = bpm / 60.0 / fs;
    AttackMeter meter;
    prepareAttackMeter (meter, fs);
    // Silence, then a burst 137.3 ms into the timeline.
    const int onset = (int) (0.1373 * fs);
    std::vector<float> samples ((size_t) fs, 0.0f);
    for (int i = onset; i < onset + 4800; ++i)
        samples[(size_t) i] = 0.5f * (float) std::sin (i * 0.13);
    const int block = 256;
    bool armed = false;
    for (int at = 0; at + block <= (int) samples.size(); at += block)
    {
        const float* channels[] = { samples.data() + at };
        measureAttack (meter, channels, 1, block, at * q, q);
        // Arms once, after the block with the onset has been measured. The onset is sample 6590
        // and the block runs from 6400 to 6656, so the meter must find it in audio it has already
        // been given.
        if (!armed && at + block > onset)
        {
            armAttackWindow (meter, at * q, bpm / 60.0);
            armed = true;
        }
    }
    // A position that was not found would not be finite, and the comparison below would say
    // little.
    ASSERT_TRUE (std::isfinite (meter.foundPosition));
    // At 120 bpm a beat is 500 ms, so 137.3 ms is about 0.2746 beats.
    EXPECT_NEAR (meter.foundPosition * 60000.0 / bpm, 137.3, 1.0);
}

TEST (StereoImage, CentreAndWidthOfKnownImages)
{
    // A fixed seed repeats the same noise on each run. Over 48000 samples the chance correlation
    // of a and b is around 0.005, well inside the tolerance of 0.02.
    std::mt19937 random (7);
    std::normal_distribution<float> noise;
    const int n = 48000;
    std::vector<float> a ((size_t) n), b ((size_t) n), silent ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        a[(size_t) i] = noise (random);
        b[(size_t) i] = noise (random);
    }
    struct Case
    {
        const char* name;
        const float* left;
        const float* right;
        int channels;
        double centre, width;
    };
    // Centre runs from -1 for the left; width is 0 for equal channels and 1 for unrelated ones.
    // The mono case has a null right channel, which must not be read when the count is 1. Silence
    // has no energy to divide by and is expected as centre 0, width 1.
    const Case cases[] = {
        { "left only", a.data(), silent.data(), 2, -1.0, 0.0 },   { "mono track", a.data(), nullptr, 1, 0.0, 0.0 },
        { "same in both", a.data(), a.data(), 2, 0.0, 0.0 },      { "uncorrelated", a.data(), b.data(), 2, 0.0, 1.0 },
        { "silence", silent.data(), silent.data(), 2, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        StereoImageSums sums;
        const float* channels[] = { c.left, c.right };
        accumulateStereoImage (sums, channels, c.channels, n);
        const auto image = stereoImageOf (sums);
        EXPECT_NEAR (image.centre, c.centre, 0.02) << c.name;
        EXPECT_NEAR (image.width, c.width, 0.02) << c.name;
    }
}
