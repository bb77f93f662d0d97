#pragma once

#include "plugins/master/GlueForecast.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The measure pass as the audio thread records it and the message thread reads
// it, with no lock and nothing of the framework.

// One slot of 100 ms measuring blocks. The audio thread writes an entry and
// then publishes the count with release; the message thread copies through the
// same atomics, so a pass reusing the slot mid-copy is a retry, not a race.
struct PassHistory
{
    static constexpr int capacity = 36000;
    std::unique_ptr<std::atomic<double>[]> output, preLimiter, input;
    std::unique_ptr<std::atomic<int>[]> bars;
    std::unique_ptr<std::atomic<float>[]> peaks;
    // GlueForecast::offsets reductions per entry.
    std::unique_ptr<std::atomic<float>[]> glue;
    std::atomic<int> entries{ 0 };

    PassHistory();
};

struct PassResult
{
    bool hasData = false, running = false, steady = false;
    int identity = 0;
    double seconds = 0.0;
    double integratedOutput, integratedPreLimiter, integratedInput; // LUFS or NaN
    double range;                                                   // LU or NaN
    double largestReduction = 0.0;
    double largestTruePeak = -120.0;
    std::vector<float> blockPeaks;
    std::vector<double> perBarLoudness;
    // Per block: output and pre-limiter powers, and the glue's mean reduction
    // at each forecast offset (GlueForecast::offsets per block).
    std::vector<double> outputPowers, preLimiterPowers;
    std::vector<float> glueReductions;

    PassResult();
};

struct PassRecord
{
    std::atomic<int> passCounter{ 0 };
    std::atomic<bool> passRunning{ false }, passSteady{ false };
    std::atomic<float> passLargestReduction{ 0.0f }, passLargestTruePeak{ -120.0f };
    std::atomic<int> lastUsedPass{ -1 };
    std::array<PassHistory, 2> passSlots;
};

// Audio thread: a new identity in the other slot, emptied, flags and maxima reset.
void beginPass (PassRecord& record);
// Audio thread: one 100 ms block while the slot has room.
void appendPassEntry (PassRecord& record, double output, double preLimiter, double input, int bar, float peakDb,
                      const float* glueReductions);
// Message thread: the latest pass, copied and summed up; bars past barLimit
// are left out so a host's position cannot size the per-bar list.
PassResult readPass (const PassRecord& record, int barLimit);
