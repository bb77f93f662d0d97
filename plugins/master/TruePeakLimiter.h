#pragma once

#include <array>
#include <cstdint>
#include <vector>

// 8x polyphase reconstruction of one channel: the sample 24 places behind the
// newest and the seven points between it and the next.
struct TruePeakInterpolator
{
    static constexpr int phases = 7;
    static constexpr int taps = 48;
    // Tap j of phase k at [j][k - 1], the eighth column zero: one row of eight
    // per input sample keeps the inner loop a plain vector operation.
    alignas (64) std::array<std::array<double, 8>, taps> coefficients{};
    // The ring twice over, so that every read of 48 is one contiguous run.
    std::array<double, 2 * taps> history{};
    int index = 0;
};

void initTruePeakFilters (TruePeakInterpolator& interpolator);
void clearTruePeakHistory (TruePeakInterpolator& interpolator);
double truePeakSample (TruePeakInterpolator& interpolator, double x);

// A look-ahead limiter on the 8x true peak. Audio thread only; every buffer is
// sized in prepareLimiter.
struct TruePeakLimiter
{
    double sampleRate = 48000.0;
    int lookAhead = 144;
    double ceiling = -1.0; // dBTP, never above 0
    double releaseMs = 150.0;
    double threshold = 1.0; // linear, a margin under the ceiling
    double releaseCoefficient = 0.0;

    std::vector<TruePeakInterpolator> interpolators;
    std::vector<std::vector<float>> delayLines;
    int delayPosition = 0;

    std::vector<double> window;
    int windowPosition = 0;
    double windowSum = 0.0;

    std::vector<double> queueValues;
    std::vector<int64_t> queueSamples;
    int64_t queueHead = 0, queueTail = 0, sampleNumber = 0;

    double previousTarget = 1.0;
    double gain = 1.0;

    double reductionDb = 0.0;
    double largestReductionDb = 0.0;
    double largestTruePeak = 0.0;
};

// Samples from input to output: the look-ahead and the detector's 23.
int limiterDelay (const TruePeakLimiter& limiter);
void prepareLimiter (TruePeakLimiter& limiter, double sampleRate, int channels);
void resetLimiter (TruePeakLimiter& limiter);
// A new ceiling or release changes the threshold and the coefficient only.
void setLimiterParams (TruePeakLimiter& limiter, double ceilingDb, double releaseMs);
void limitBlock (TruePeakLimiter& limiter, float* const* channels, int channelCount, int sampleCount);
// The largest true peak over the block; channels past the interpolators are
// not measured, so the audio thread never grows the list.
double blockTruePeak (std::vector<TruePeakInterpolator>& interpolators, const float* const* channels, int channelCount,
                      int sampleCount);

// The detector comes in a build for CPUs with AVX2 and FMA and a portable one;
// the CPU decides unless a benchmark or test asks for one. The wide build is
// used only where the CPU has it.
enum class DetectorBuild
{
    automatic,
    portable,
    wide
};
bool wideDetectorAvailable();
void chooseDetectorBuild (DetectorBuild build);
