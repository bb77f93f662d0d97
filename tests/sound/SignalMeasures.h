/*
 * Measures level, pitch and validity of recorded audio, so that tests can compare sound with plain
 * numbers. Blocks are first gathered into one recording, then a range of one channel is measured.
 * The functions keep no state and do not check the range, so start + length must fit the buffer. A
 * pitch of 0 means that none was found.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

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
    // Negative means no crossing yet, as real positions start at 0.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
    {
        // Testing below zero, then at or above it, counts a sample of exactly 0 once.
        if (d[i - 1] < 0.0f && d[i] >= 0.0f)
        {
            // From -0.25 to 0.75 the crossing lies 0.25 of a sample after the first.
            const double t = (double) (i - 1) + (double) -d[i - 1] / (double) (d[i] - d[i - 1]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // The first crossing just starts the clock, so two are needed for one period.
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
    // The caller must leave room for the block after written.
    for (int c = 0; c < juce::jmin (recording.getNumChannels(), block.getNumChannels()); ++c)
        recording.copyFrom (c, written, block, c, 0, block.getNumSamples());
    written += block.getNumSamples();
}

// Fundamental from the autocorrelation peak between minHz and maxHz, for
// signals rich in harmonics where zero crossings mislead.
inline double autocorrelationPitch (const juce::AudioBuffer<float>& b, int channel, int start, int length, double rate,
                                    double minHz = 50.0, double maxHz = 2000.0)
{
    const float* d = b.getReadPointer (channel, start);
    const int minLag = (int) (rate / maxHz);
    const int maxLag = juce::jmin (length / 2, (int) (rate / minHz));
    // The peak test reads one lag past maxLag, hence the extra slots.
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i + lag < length; ++i)
            s += (double) d[i] * d[i + lag];
        // Dividing by the number of products keeps long lags from looking weaker.
        r[(size_t) lag] = s / (length - lag);
    }
    // The first peak close to the highest one: later peaks are its multiples.
    double highest = 0.0;
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        highest = juce::jmax (highest, r[(size_t) lag]);
    int bestLag = 0;
    for (int lag = minLag + 1; lag <= maxLag && bestLag == 0; ++lag)
        if (r[(size_t) lag] >= 0.85 * highest && r[(size_t) lag] >= r[(size_t) lag - 1] &&
            r[(size_t) lag] >= r[(size_t) lag + 1])
            bestLag = lag;
    if (bestLag == 0)
        return 0.0;
    // Parabolic refinement of the peak.
    const double a = r[(size_t) bestLag - 1], c = r[(size_t) bestLag + 1], m = r[(size_t) bestLag];
    // A flat top would divide by zero, so it gets no shift.
    const double denom = a - 2.0 * m + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return rate / (bestLag + shift);
}
} // namespace cantabel::test
