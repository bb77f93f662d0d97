#pragma once

#include <utility>
#include <vector>

// Statistics of a measure pass, over lists of 100 ms K-weighted block powers.

// One mean for every run of n consecutive powers; empty when there are fewer.
std::vector<double> slidingBlockMeans (const std::vector<double>& powers, int n);
// BS.1770 gating over 400 ms windows; NaN when nothing passes the gates.
double gatedIntegratedLoudness (const std::vector<double>& powers);
// EBU Tech 3342 over 3 s windows; NaN with fewer than two gated windows.
double loudnessRange (const std::vector<double>& powers);
// Half of each bar's distance to the median, within ±3 dB first, then
// smoothed with its neighbours; bars without a finite loudness get 0.
std::vector<double> computeBarGains (const std::vector<double>& perBarLoudness);
double neededGain (double outputIntegrated, double preLimiterIntegrated, double target);
// The largest excess over the ceiling in dB (never below 0) and the share of
// blocks more than 1 dB over it.
std::pair<double, double> forecastLimiting (const std::vector<float>& blockPeaks, double gain, double ceiling);
bool monoWarning (double meanCorrelation, double worstCorrelation);

// Stereo correlation over 400 ms windows. Audio thread.
struct CorrelationMeter
{
    double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;
    int filled = 0;
    int windowLength = 19200;
    double latest = 1.0, worst = 1.0;
    double sumOfWindows = 0.0;
    int windows = 0;
};

void prepareCorrelation (CorrelationMeter& meter, double sampleRate);
void resetCorrelation (CorrelationMeter& meter);
void updateCorrelation (CorrelationMeter& meter, const float* left, const float* right, int samples);
double meanCorrelation (const CorrelationMeter& meter);
