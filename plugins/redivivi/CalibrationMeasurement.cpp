/*
 * Drives a track-by-track level measurement from the playing transport. Each block's K-weighted
 * level goes to the sync detector until that accepts or rejects the opening hit; after that,
 * blocks inside a track's window are summed and closed into one result per track. calibrationStep
 * runs it all and needs prepareCalibration first. Stopping or jumping back returns to waiting.
 */
#include "plugins/redivivi/CalibrationMeasurement.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "plugins/dsp/ZwickerLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();

void emptyResults (CalibrationMeasurement& m)
{
    for (auto& r : m.results)
        r = emptyCalibrationResult();
}

void closeWindow (CalibrationMeasurement& m)
{
    m.accumulating = false;
    if (m.currentTrack >= 0 && m.currentTrack < (int) m.results.size() && m.samples > 0)
    {
        auto& r = m.results[(size_t) m.currentTrack];
        const double lufs = powerToLufs (m.energy / (double) m.samples);
        r.lufs = lufs;
        // A window at -70 LUFS or below still stores its level and takes an order number, but gets
        // no phons or sones.
        r.valid = lufs > -70.0;
        if (r.valid && m.analyser.frames > 0)
        {
            const auto loudness = zwickerLoudness (fftBandLevels (m.analyser, m.listeningLevel));
            r.phons = loudness.phon;
            r.sones = loudness.sone;
        }
        r.order = ++m.resultCounter;
    }
    m.energy = 0.0;
    m.samples = 0;
    // Moves on even when the window got no samples, so the index keeps step with the slots.
    if (++m.currentTrack >= m.trackCount)
        m.phase = 3;
}
} // namespace

CalibrationResult emptyCalibrationResult()
{
    return { false, notMeasured, notMeasured, 0.0, 0 };
}

void prepareCalibration (CalibrationMeasurement& m, double sampleRate, int channelCount)
{
    designKWeighting (m.filter, sampleRate, std::max (channelCount, 1));
    prepareFftAnalyser (m.analyser, sampleRate);
    // A layout change resizes the results on the audio thread: never past this.
    m.results.reserve (135);
    resetCalibration (m, m.trackCount);
}

void resetCalibration (CalibrationMeasurement& m, int n)
{
    m.currentTrack = -1;
    m.trackCount = std::max (n, 1);
    // lastPosition is left alone, as checkTransportRestart has just set it for the next block.
    m.detector.maximum = -200.0;
    m.detector.state = 0;
    m.detector.syncStart = 0.0;
    m.phase = 0;
    m.accumulating = false;
    if ((int) m.results.size() != m.trackCount)
        m.results.assign ((size_t) m.trackCount, emptyCalibrationResult());
}

bool checkTransportRestart (SyncDetector& d, double blockStart, double blockEnd, bool playing)
{
    // Tolerates a quarter beat backwards: after 10.0 a block at 9.8 goes on, one at 9.7 restarts.
    // Forward jumps pass.
    if (playing && !(d.lastPosition >= 0.0 && blockStart < d.lastPosition - 0.25))
    {
        d.lastPosition = blockEnd;
        return false;
    }
    const bool wasStarted = d.state != 0;
    d.state = 0;
    d.syncStart = 0.0;
    d.maximum = -200.0;
    d.lastPosition = playing ? blockEnd : -1.0;
    // True only if a sync had begun, so a stopped transport does not reset on each block.
    return wasStarted;
}

void syncDetectorStep (SyncDetector& d, double position, double lufs)
{
    if (d.state == 0)
    {
        if (lufs > -60.0)
        {
            d.syncStart = position;
            d.maximum = lufs;
            d.state = 1;
        }
    }
    else if (d.state == 1)
    {
        d.maximum = std::max (d.maximum, lufs);
        // The first block past 4 beats decides: with a maximum of -20, a level of -22 means
        // continuous sound, -40 a confirmed hit.
        if (position > d.syncStart + 4.0)
            d.state = lufs > d.maximum - 3.0 ? 3 : 2;
    }
}

void calibrationStep (CalibrationMeasurement& m, const float* const* channels, int channelCount, int n,
                      double blockStart, double blockEnd, bool playing)
{
    if (checkTransportRestart (m.detector, blockStart, blockEnd, playing))
        resetCalibration (m, m.trackCount);
    if (!playing || n <= 0)
        return;
    const double meanSquare = kWeightedMeanSquare (m.filter, channels, channelCount, n);
    const double lufs = powerToLufs (meanSquare);

    if (m.phase == 0 || m.phase == 1)
    {
        syncDetectorStep (m.detector, blockStart, lufs);
        if (m.detector.state == 1)
            m.phase = 1;
        else if (m.detector.state == 3)
            m.phase = 4;
        else if (m.detector.state == 2)
        {
            m.phase = 2;
            m.currentTrack = 0;
            // A restart keeps the old results; they go only here, once a new sync is confirmed.
            emptyResults (m);
        }
    }
    if (m.phase != 2)
        return;

    // With the sync at 0, track 0 has its slot at 6 and its window from 7.5; track 1 starts at 12.
    const double s = m.detector.syncStart + 6.0 + 6.0 * m.currentTrack;
    if (blockStart >= s + 1.5 && blockEnd <= s + 3.6)
    {
        if (!m.accumulating)
        {
            m.energy = 0.0;
            m.samples = 0;
            resetFftAnalyser (m.analyser);
            m.accumulating = true;
        }
        m.samples += n;
        // Weighted by length, so blocks of unequal size still give a true mean.
        m.energy += (double) n * meanSquare;
        pushFftSamples (m.analyser, channels, channelCount, n);
    }
    if (blockStart >= s + 3.5)
        closeWindow (m);
}
