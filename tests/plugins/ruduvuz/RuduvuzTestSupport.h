/*
 * Drives a meter without a host: it prepares the processor, makes test tones, runs them through
 * and measures their level. A test prepares the meter first and then passes buffers to it.
 * Processing happens in place, so a level to compare against must be taken before the run.
 */
#pragma once

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "plugins/master/MasterTestSupport.h"

#include <cmath>
#include <vector>

namespace ruduvuztest
{
// A stereo or mono meter prepared at the rate.
inline void prepare (RuduvuzProcessor& meter, double rate, int channels = 2, int block = 512)
{
    cantabel::test::prepareMaster (meter, rate, block, channels);
}

// Each channel gets the same samples, and the phase starts at 0 in every call. Consecutive buffers
// need not join smoothly: 4800 samples at the defaults are 99.7 periods.
inline juce::AudioBuffer<float> sine (int channels, int n, double amplitude, double hz = 997.0, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * M_PI * hz * i / rate)));
    return buffer;
}

// Covers the samples from "from" up to but not including "to". An empty range gives 0, because the
// divisor is at least 1.
inline double rms (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / std::max (to - from, 1));
}

inline void run (RuduvuzProcessor& meter, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    meter.processBlock (buffer, midi);
}
} // namespace ruduvuztest
