#pragma once

#include "plugins/dsp/KWeightingFilter.h"

#include <array>
#include <atomic>
#include <cstdint>

// The mean of the newest min(count, fill) entries of a ring whose next write
// goes to next; 0 when it is empty.
double meanOfNewestInRing (const double* ring, int size, int next, int fill, int count);

// Momentary, short-term and ungated integrated loudness over 100 ms blocks,
// and a held sample peak. process runs on the audio thread; the published
// values are read from any thread and resetPeak may come from any thread.
// The calling processBlock flushes denormals (juce::ScopedNoDenormals): the
// filter states decay into them in silence.
class LoudnessMeter
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int ringSize = 30;

    // Designs the filter, sets the block length and clears the windows; the
    // integrated sums and the published values stay.
    void prepare (double sampleRate, int inputChannels);
    // One audio block; channels past the eighth are not measured.
    void process (const float* const* channels, int channelCount, int n, bool playing);
    void resetPeak() { peak.exchange (-120.0f); }

    float momentaryLufs() const { return momentary.load(); }
    float shortTermLufs() const { return shortTerm.load(); }
    float integratedLufs() const { return integrated.load(); }
    float peakDbfs() const { return peak.load(); }
    int samplesPerBlock() const { return blockLength; }

private:
    void closeBlock();
    double meanOfNewest (int count) const;
    void publishPeak (const float* const* channels, int channelCount, int n);

    KWeightingFilter filter;
    int blockLength = 4800;
    double blockEnergy = 0.0;
    int blockFilled = 0;
    std::array<double, ringSize> ring{};
    int ringIndex = 0;
    int ringFill = 0;
    double integratedEnergy = 0.0;
    int64_t integratedSamples = 0;
    bool wasPlaying = false;

    std::atomic<float> momentary{ -200.0f };
    std::atomic<float> shortTerm{ -200.0f };
    std::atomic<float> integrated{ -200.0f };
    std::atomic<float> peak{ -120.0f };
};
