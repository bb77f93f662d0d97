#include "processor/CantabelProcessor.h"

#include "export/WavRenderJob.h"

void CantabelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    blockEvents.clear();
    blockEventParts.clear();
    blockMidi.clear();

    const int inputPart = juce::jlimit (0, partCount - 1, midiInputTrack.load());
    for (const auto metadata : midi)
    {
        auto message = metadata.getMessage();
        if (message.getChannel() > 0)
            message.setChannel (partChannel (inputPart));
        if (blockEventParts.size() < blockEventParts.capacity())
        {
            blockMidi.addEvent (message, metadata.samplePosition);
            blockEventParts.push_back (inputPart);
        }
    }
    midi.clear();

    if (wavBusy.load())
    {
        renderWavStep (*this);
        buffer.clear();
        return;
    }

    sampler.renderParts (buffer, blockMidi, blockEventParts);
}
