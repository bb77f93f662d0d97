/*
 * Measures a track's calibration note from audio blocks tagged with beat positions, and times an
 * attack and describes a stereo image from raw samples. The calibration is a state machine: 0
 * waits for sound, 1 follows the sync hit, 2 waits for the track's note, 3 measures it, 4 is done
 * and 5 has failed. meterCalibrationStep() must get the blocks in playing order, since a stop or a
 * jump back restarts the search. The attack meter has to be prepared, then armed with a window,
 * before it can find a position.
 */
#include "plugins/ruduvuz/MeterCalibration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// NaN compares unequal even to itself, so test for it with std::isnan.
constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();
constexpr double slotBeats = 6.0;

double blockLufs (double meanSquare)
{
    // The floor avoids the logarithm of zero: silence reads about -200.69.
    return 10.0 * std::log10 (std::max (meanSquare, 1e-20)) - 0.691;
}

void clearMeasuringSums (MeterCalibration& c)
{
    c.energySum = 0.0;
    c.sampleSum = 0;
}

// The first block above -60 marks the sync hit, and its start becomes the origin for the slots.
// The verdict falls more than four beats later: with a peak of -20, a level of -22 means sustained
// sound and state 5, while -30 confirms the hit and leads to state 2.
void listenForSync (MeterCalibration& c, double a, double level)
{
    if (c.syncState == 0)
    {
        if (level > -60.0)
        {
            c.syncPosition = a;
            c.syncPeak = level;
            c.syncState = 1;
            c.state = 1;
        }
        return;
    }
    if (c.syncState == 1)
    {
        c.syncPeak = std::max (c.syncPeak, level);
        if (a > c.syncPosition + 4.0)
            // A short hit has decayed by 3 dB four beats later; a piece has not.
            c.syncState = level > c.syncPeak - 3.0 ? 3 : 2;
        else
            c.state = 1;
    }
    if (c.syncState == 3)
        c.state = 5;
    else if (c.syncState == 2)
    {
        c.state = 2;
        c.runningMinimum = level;
    }
}

// Takes as an onset a level over 12 dB above the quietest block so far and less than 18 dB under
// the sync peak. With the sync hit at beat 0, an onset at 18.2 gives 18.2 / 6 = 3.03, so slot 3
// and ordinal 2. Slot 0 belongs to the sync hit itself. An onset 1.5 beats or more from a slot
// start, or outside the track count, ends in state 5.
void waitForOwnNote (MeterCalibration& c, double a, double level)
{
    c.runningMinimum = std::min (c.runningMinimum, level);
    if (level > c.runningMinimum + 12.0 && level > c.syncPeak - 18.0)
    {
        const double m = (a - c.syncPosition) / slotBeats;
        const double r = std::round (m);
        if (std::abs (m - r) * slotBeats >= 1.5 || r - 1.0 < 0.0 || r - 1.0 > c.trackCount - 1)
        {
            c.state = 5;
            return;
        }
        const int slot = (int) r;
        // A negative expected ordinal accepts whichever slot is heard first.
        if (c.expectedOrdinal >= 0 && slot != c.expectedOrdinal + 1)
        {
            // Another track's note: the next onset must rise 12 dB again.
            c.runningMinimum = level;
            return;
        }
        c.detectedOrdinal = slot - 1;
        clearMeasuringSums (c);
        c.bandSums.fill (0.0);
        c.bandSamples = 0;
        c.state = 3;
        return;
    }
    // Twelve beats of grace after the last slot starts: with 10 tracks the wait ends 72 beats
    // after the sync hit.
    if (a > c.trackCount * slotBeats + 12.0 + c.syncPosition)
        c.state = 5;
}

// Averages energy over the steady part of the note, counting only blocks that lie wholly between
// 1.5 and 3.6 beats after its start. For ordinal 2 and a sync hit at 0, the note starts at 18 and
// the window is 19.5 to 21.6. Weighting by n keeps blocks of different length in proportion.
void measureOwnNote (MeterCalibration& c, double a, double b, double meanSquare, int64_t n, const BandArray* bands)
{
    const double s = c.detectedOrdinal * slotBeats + slotBeats + c.syncPosition;
    if (a >= s + 1.5 && b <= s + 3.6)
    {
        c.energySum += (double) n * meanSquare;
        c.sampleSum += n;
        if (bands != nullptr)
        {
            for (int i = 0; i < bankBandCount; ++i)
                c.bandSums[(size_t) i] += (double) n * (*bands)[(size_t) i];
            c.bandSamples += n;
        }
    }
    if (a < s + 3.5)
        return;
    // If no block fitted the window, the previous result stays, though the state still becomes 4.
    if (c.sampleSum > 0)
    {
        c.measuredOrdinal = c.detectedOrdinal;
        c.measuredLevel = blockLufs (c.energySum / (double) c.sampleSum);
        c.bandLevels.clear();
        if (c.bandSamples > 0)
            for (int i = 0; i < bankBandCount; ++i)
                c.bandLevels.push_back (10.0 *
                                        std::log10 (std::max (c.bandSums[(size_t) i] / (double) c.bandSamples, 1e-20)));
    }
    c.state = 4;
}
} // namespace

MeterCalibration::MeterCalibration() : measuredLevel (notMeasured)
{
    bandLevels.reserve (bankBandCount);
}

// Keeps the last measured ordinal, level and bands, so a result outlives the reset. The band sums
// are cleared later, at the onset.
void resetMeterCalibration (MeterCalibration& c, int expectedOrdinal, int count)
{
    c.expectedOrdinal = expectedOrdinal;
    c.detectedOrdinal = -1;
    c.trackCount = std::max (count, 1);
    c.syncPeak = -200.0;
    c.syncState = 0;
    c.syncPosition = 0.0;
    c.state = 0;
    c.runningMinimum = 0.0;
    clearMeasuringSums (c);
}

void meterCalibrationStep (MeterCalibration& c, double a, double b, double meanSquare, int64_t n, bool playing,
                           const BandArray* bands)
{
    // A step back of up to a quarter beat is tolerated: after an end at 20, a start at 19.8
    // continues and one at 19.7 restarts.
    if (!playing || (c.lastEnd >= 0.0 && a < c.lastEnd - 0.25))
    {
        const bool hadSync = c.syncState != 0;
        c.syncState = 0;
        c.syncPosition = 0.0;
        c.syncPeak = -200.0;
        if (hadSync)
        {
            c.trackCount = std::max (c.trackCount, 1);
            c.state = 0;
            c.detectedOrdinal = -1;
            c.runningMinimum = 0.0;
            clearMeasuringSums (c);
        }
    }
    // A negative end switches off the jump test for the first block after a stop.
    c.lastEnd = playing ? b : -1.0;
    if (!playing)
        return;

    const double level = blockLufs (meanSquare);
    // A state reached in this block runs its own rule in the same block.
    if (c.state == 0 || c.state == 1)
        listenForSync (c, a, level);
    if (c.state == 2)
        waitForOwnNote (c, a, level);
    if (c.state == 3)
        measureOwnNote (c, a, b, meanSquare, n, bands);
}

AttackMeter::AttackMeter() : foundPosition (notMeasured) {}

void prepareAttackMeter (AttackMeter& m, double sampleRate)
{
    m.sampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    // One millisecond in whole samples: 48 at 48000 Hz, 44 at 44100 Hz. The ring therefore holds
    // about two seconds.
    m.binLength = std::max ((int) std::lround (m.sampleRate / 1000.0), 1);
    m.binEnergy.assign (AttackMeter::ringSize, 0.0);
    m.binStart.assign (AttackMeter::ringSize, 0.0);
    resetAttackMeter (m);
}

// Old bins stay in the vectors, but a fill count of 0 puts them out of reach. The found position
// is kept.
void resetAttackMeter (AttackMeter& m)
{
    m.binSamples = 0;
    m.binEnergyNow = 0.0;
    m.writeIndex = 0;
    m.fillCount = 0;
    m.windowEnd = 0.0;
}

void armAttackWindow (AttackMeter& m, double position, double beatsPerSecond)
{
    // Seconds become beats: at 2 beats per second, position 10 gives a window from 9.9 to 11.2.
    m.windowStart = position - 0.05 * beatsPerSecond;
    m.windowEnd = position + 0.6 * beatsPerSecond;
}

// Bins fill whether or not a window is armed, so sound from before the arming can still be found.
// A bin may span several blocks.
void measureAttack (AttackMeter& m, const float* const* channels, int channelCount, int n, double p, double q)
{
    if (m.binEnergy.empty() || channels == nullptr || channelCount < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        if (m.binSamples == 0)
            m.binStartNow = p + i * q;
        for (int ch = 0; ch < channelCount; ++ch)
        {
            const double x = channels[ch][i];
            m.binEnergyNow += x * x;
        }
        if (++m.binSamples >= m.binLength)
        {
            m.binEnergy[(size_t) m.writeIndex] = m.binEnergyNow;
            m.binStart[(size_t) m.writeIndex] = m.binStartNow;
            m.writeIndex = (m.writeIndex + 1) % AttackMeter::ringSize;
            m.fillCount = std::min (m.fillCount + 1, AttackMeter::ringSize);
            m.binSamples = 0;
            m.binEnergyNow = 0.0;
        }
    }
    if (!(m.windowEnd > 0.0) || p + n * q < m.windowEnd)
        return;
    // Closed before the search, so each arming gives one search at most.
    m.windowEnd = 0.0;
    if (m.fillCount < 1)
        return;
    // Once the ring is full this equals writeIndex, the next bin to be overwritten.
    const int oldest = (m.writeIndex - m.fillCount + AttackMeter::ringSize) % AttackMeter::ringSize;
    double loudest = 0.0;
    for (int k = 0; k < m.fillCount; ++k)
    {
        const auto at = (size_t) ((oldest + k) % AttackMeter::ringSize);
        if (m.binStart[at] >= m.windowStart)
            loudest = std::max (loudest, m.binEnergy[at]);
    }
    if (!(loudest > 0.0))
        return;
    // Twelve dB under the loudest bin, about 0.063 of its energy. The earliest bin to reach it is
    // the attack.
    const double threshold = std::pow (10.0, -1.2) * loudest;
    for (int k = 0; k < m.fillCount; ++k)
    {
        const auto at = (size_t) ((oldest + k) % AttackMeter::ringSize);
        if (m.binStart[at] >= m.windowStart && m.binEnergy[at] >= threshold)
        {
            m.foundPosition = m.binStart[at];
            return;
        }
    }
}

void accumulateStereoImage (StereoImageSums& sums, const float* const* channels, int channelCount, int n)
{
    if (channels == nullptr || channelCount < 1)
        return;
    const float* left = channels[0];
    // Mono feeds both sides, which later gives centre 0 and width 0.
    const float* right = channelCount >= 2 ? channels[1] : channels[0];
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        sums.leftSquares += l * l;
        sums.rightSquares += r * r;
        sums.cross += l * r;
    }
}

StereoImage stereoImageOf (const StereoImageSums& sums)
{
    const double ll = sums.leftSquares, rr = sums.rightSquares;
    if (ll + rr <= 1e-9)
        return {};
    StereoImage image;
    // The angle maps left only to -1, equal energy to 0 and right only to +1.
    image.centre = std::atan2 (std::sqrt (rr), std::sqrt (ll)) * 4.0 / M_PI - 1.0;
    // With one side over 40 dB weaker, the correlation says little, so the sound counts as a
    // single signal.
    if (std::min (ll, rr) < 1e-4 * std::max (ll, rr))
        image.width = 0.0;
    else
        image.width = std::clamp (1.0 - sums.cross / std::sqrt (ll * rr), 0.0, 1.0);
    return image;
}
