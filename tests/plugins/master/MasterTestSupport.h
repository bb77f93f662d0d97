#pragma once

#include "plugins/master/MasterProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace cantabel::test
{
// A host transport the test moves by hand; runThrough advances its position.
// (The program's harness has its own play head, over the engine's processor.)
struct HostTransport : juce::AudioPlayHead
{
    bool playing = false;
    std::optional<double> quarters;
    int numerator = 4, denominator = 4;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        if (quarters)
            info.setPpqPosition (*quarters);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ numerator, denominator });
        return info;
    }
};

// Stereo (or mono) audio as one vector per channel.
using Signal = std::vector<std::vector<float>>;

inline Signal stereoOf (const std::vector<float>& mono)
{
    return { mono, mono };
}

// Runs the signal through processBlock in blocks of the given size; the play
// head's quarter-note position advances with the samples at 120 BPM when set.
inline Signal runThrough (MasterProcessor& p, const Signal& in, int block, HostTransport* head = nullptr,
                          double sampleRate = 48000.0, bool bypassed = false)
{
    const int channels = (int) in.size();
    const int n = (int) in[0].size();
    Signal out (in);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < n; done += block)
    {
        const int length = std::min (block, n - done);
        buffer.setSize (channels, length, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, in[(size_t) c].data() + done, length);
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + length, out[(size_t) c].begin() + done);
        if (head != nullptr && head->quarters)
            *head->quarters += length / sampleRate * 2.0;
    }
    return out;
}

// Any of the effects with its main buses mono or stereo, prepared at the rate.
inline void prepareMaster (juce::AudioProcessor& p, double sampleRate, int block, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (sampleRate, block);
    p.prepareToPlay (sampleRate, block);
}
} // namespace cantabel::test
