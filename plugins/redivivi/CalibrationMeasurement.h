#pragma once

#include "plugins/dsp/FftAnalyser.h"
#include "plugins/dsp/KWeightingFilter.h"

#include <cstdint>
#include <vector>

// The analysis plug-in's measurement of "calibracion.mid" at the stereo
// output: the sync hit on beat 0, then a 1.5..3.5 beat window in each track's
// 6-beat slot from beat 6 on. Audio thread only.

struct SyncDetector
{
    int state = 0; // 0 idle, 1 sync seen, 2 sync confirmed, 3 continuous sound
    double syncStart = 0.0;
    double maximum = -200.0;
    double lastPosition = -1.0;
};

// 0 waiting for the sync, 1 synced, 2 measuring, 3 fully measured, 4 not the calibration.
using CalibrationPhase = int;

struct CalibrationResult
{
    bool valid = false;
    double lufs = 0.0; // NaN when not measured
    double phons = 0.0;
    double sones = 0.0;
    int order = 0;
};

CalibrationResult emptyCalibrationResult();

struct CalibrationMeasurement
{
    double listeningLevel = 103.0;
    SyncDetector detector;
    CalibrationPhase phase = 0;
    int trackCount = 135;
    int currentTrack = -1;
    bool accumulating = false;
    double energy = 0.0;
    int64_t samples = 0;
    KWeightingFilter filter;
    FftAnalyser analyser;
    std::vector<CalibrationResult> results;
    int resultCounter = 0;
};

// Allocates: call from prepareToPlay.
void prepareCalibration (CalibrationMeasurement& m, double sampleRate, int channelCount);
// Keeps the results when their count stays; allocates only when it changes.
void resetCalibration (CalibrationMeasurement& m, int n);
bool checkTransportRestart (SyncDetector& detector, double blockStart, double blockEnd, bool playing);
void syncDetectorStep (SyncDetector& detector, double position, double lufs);
void calibrationStep (CalibrationMeasurement& m, const float* const* channels, int channelCount, int n,
                      double blockStart, double blockEnd, bool playing);
