#include "SignalMeasures.h"
#include "SyntheticBank.h"

#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// Live MIDI reaches the 45-part sampler through the processor's audio
// callback and sounds in both channels.
TEST (ProcessorSound, LiveNoteSoundsThroughTheSampler)
{
    juce::ScopedJuceInitialiser_GUI juce;
    CantabelProcessor processor;
    processor.sampler.installBank (cantabel::test::makeSineBank (48));
    processor.setPartPreset (10, 0);
    processor.midiInputTrack = 10;
    processor.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> out (2, 512);
    juce::AudioBuffer<float> recording (2, 512 * 20);
    int written = 0;
    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 81, 1.0f), 0);
        processor.processBlock (out, midi);
        cantabel::test::appendBlock (recording, written, out);
    }
    ASSERT_TRUE (cantabel::test::allFinite (recording));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (cantabel::test::rmsOf (recording, ch, 2048, 8192), 0.05);
        EXPECT_NEAR (cantabel::test::zeroCrossingFrequency (recording, ch, 2048, 8192, 44100.0), 880.0, 2.0);
    }
    processor.releaseResources();
}
