#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace cantabel::test
{
inline double rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    const float* d = b.getReadPointer (channel);
    for (int i = start; i < start + length; ++i)
        sum += (double) d[i] * d[i];
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

// Frequency from the rising zero crossings, interpolated between samples.
inline double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int length, double rate)
{
    const float* d = b.getReadPointer (channel);
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
    {
        if (d[i - 1] < 0.0f && d[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -d[i - 1] / (double) (d[i] - d[i - 1]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Appends one rendered block to a longer recording.
inline void appendBlock (juce::AudioBuffer<float>& recording, int& written, const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < juce::jmin (recording.getNumChannels(), block.getNumChannels()); ++c)
        recording.copyFrom (c, written, block, c, 0, block.getNumSamples());
    written += block.getNumSamples();
}
} // namespace cantabel::test
