#pragma once

#include "balance/CalibrationSignal.h"
#include "balance/FreshBlock.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "plugins/redivivi/RediviviProcessor.h"

#include <memory>
#include <vector>

namespace cantabel::test
{
// A processor on a block of the test's own, prepared for stereo.
struct RediviviRig
{
    std::unique_ptr<SharedMeterBlock> block = freshBlock();
    std::unique_ptr<RediviviProcessor> processor;

    explicit RediviviRig (double sampleRate = 48000.0, int blockSize = 512, uint64_t partMask = allMeterPartsMask,
                          bool split = false)
    {
        sharedStore (block->header.magic, sharedMeterBlockMagic);
        writePublishedLayout (*block, { split, false, partMask });
        processor = std::make_unique<RediviviProcessor> (block.get());
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }
};

// The parts as a mask.
inline uint64_t partsMask (const std::vector<int>& parts)
{
    uint64_t mask = 0;
    for (int p : parts)
        mask |= uint64_t (1) << p;
    return mask;
}
// Plays the signal from the head's position on in blocks of the buffer's size
// until the head reaches the beat; the head may have been moved anywhere before.
inline void playUntil (juce::AudioProcessor& processor, FixedTempoPlayHead& head,
                       const std::vector<std::vector<float>>& signal, double untilBeat,
                       juce::AudioBuffer<float>& buffer)
{
    processor.setPlayHead (&head);
    juce::MidiBuffer midi;
    while (head.beat() < untilBeat)
    {
        const auto at = head.sample();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, signal[(size_t) c].data() + at, buffer.getNumSamples());
        processor.processBlock (buffer, midi);
        head.advance (buffer.getNumSamples());
    }
}

inline void playUntil (juce::AudioProcessor& processor, FixedTempoPlayHead& head,
                       const std::vector<std::vector<float>>& signal, double untilBeat)
{
    juce::AudioBuffer<float> buffer ((int) signal.size(), 512);
    playUntil (processor, head, signal, untilBeat, buffer);
}

// A saved state with the given table.
inline juce::MemoryBlock stateWith (const juce::var& level, const juce::String& entries, const juce::var& step = {})
{
    juce::ValueTree t ("Redivivi");
    if (!level.isVoid())
        t.setProperty ("nivelEscucha", level, nullptr);
    t.setProperty ("medidas", entries, nullptr);
    if (!step.isVoid())
        t.setProperty ("pasoClaves", step, nullptr);
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    t.writeToStream (out);
    return data;
}
} // namespace cantabel::test
