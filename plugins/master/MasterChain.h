#pragma once

#include "balance/libdsp/Biquad.h"
#include "plugins/dsp/Compressor.h"
#include "plugins/dsp/KWeightingFilter.h"
#include "plugins/master/GlueForecast.h"
#include "plugins/master/TruePeakLimiter.h"

#include <array>
#include <vector>

// What the chain is configured from; the processor fills it from its settings.
struct MasterSettings
{
    bool subsonicOn = true;
    bool glueOn = true;
    double gainDb = 0.0;
    double targetLufs = -14.0;
    double ceilingDb = -1.0;
};

// Subsonic high-pass, gain, glue compressor and true-peak limiter, with the dry
// delay that keeps the unprocessed path as late as the limiter. Audio thread.
struct MasterChain
{
    static constexpr int maxCompareChannels = 8;
    static constexpr int compareLength = 512;
    static constexpr int monoLength = 256;

    MasterSettings settings;
    double sampleRate = 48000.0;
    std::vector<std::array<Biquad, 2>> subsonic;
    Compressor glue;
    GlueForecast glueForecast;
    std::vector<float> monoScratch;
    std::array<double, monoLength> glueEnergies{}, glueLevels{};
    TruePeakLimiter limiter;
    KWeightingFilter preLimiterWeighting;
    double preLimiterPower = 0.0; // K-weighted power × samples
    long long preLimiterSamples = 0;
    double targetGain = 1.0, currentGain = 1.0;
    std::vector<std::vector<float>> dryLines;
    int dryPosition = 0;
    std::vector<std::vector<float>> compareScratch;
};

void setupMasterChain (MasterChain& chain, double sampleRate, int channels);
void applyMasterSettings (MasterChain& chain, const MasterSettings& settings);
void processChain (MasterChain& chain, float* const* channels, int channelCount, int sampleCount);
void processComparePath (MasterChain& chain, float* const* channels, int channelCount, int sampleCount);
// Replaces every non-finite sample by 0, that sample alone: the chain goes on
// with its state. True when something was replaced.
bool sanitiseMasterInput (float* const* channels, int channelCount, int sampleCount);
// True when the chain already runs at this rate with this many channels, so a
// new prepare can keep its filters, compressor, limiter and delay lines.
bool masterChainPreparedFor (const MasterChain& chain, double sampleRate, int channels);
