/*
 * Plays notes through the whole processor, from MIDI input or the playback list to the sampler,
 * and checks the resulting audio and voice record. Each test installs a sine bank, prepares the
 * processor, calls processBlock repeatedly and releases the resources at the end.
 */
#include "SignalMeasures.h"
#include "SyntheticBank.h"

#include "model/Note.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

// Live MIDI reaches the 45-part sampler through the processor's audio
// callback and sounds in both channels.
TEST (ProcessorSound, LiveNoteSoundsThroughTheSampler)
{
    // Declared before the processor so that JUCE is still initialised when the processor is
    // destroyed.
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
        // Skips the first four blocks, then measures 8192 samples, which ends exactly at the
        // recording's 10240.
        EXPECT_GT (cantabel::test::rmsOf (recording, ch, 2048, 8192), 0.05);
        EXPECT_NEAR (cantabel::test::zeroCrossingFrequency (recording, ch, 2048, 8192, 44100.0), 880.0, 2.0);
    }
    processor.releaseResources();
}

// The automatic articulation of a note played from the playback list comes
// from the note's whole length, whatever the host's block size.
TEST (ProcessorSound, PlayedNotesArticulateAlikeAtEveryBlockSize)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        int lengthTicks; // at 120 BPM and 480 ticks: 960 ticks a second
        float release;
        float attack;
    };
    // The lengths are 1 s, 0.42 s and 0.16 s, one for each of three articulation ranges.
    for (const auto c : { Case{ 960, 1.45f, 0.85f }, Case{ 400, 1.0f, 1.0f }, Case{ 150, 0.55f, 1.2f } })
        for (const int blockSize : { 64, 512, 4096 })
        {
            // A new processor for each combination, so no voice record is left from the previous
            // one.
            CantabelProcessor processor;
            processor.sampler.installBank (cantabel::test::makeSineBank (48));
            processor.prepareToPlay (44100.0, blockSize);
            Note n;
            n.pitch = 69;
            n.start = 0;
            n.length = c.lengthTicks;
            n.part = 6;
            processor.startPlayback ({ n }, 480, 120, 0.0);
            juce::AudioBuffer<float> out (2, blockSize);
            // Four blocks of 64 samples last only 5.8 ms, so the note's end is not reached and its
            // length must come from the list.
            for (int b = 0; b < 4; ++b)
            {
                juce::MidiBuffer midi;
                processor.processBlock (out, midi);
            }
            const auto& vp = processor.sampler.voiceParams (6);
            EXPECT_FLOAT_EQ (vp.releaseScale.load(), c.release) << c.lengthTicks << " " << blockSize;
            EXPECT_FLOAT_EQ (vp.attackSpeed.load(), c.attack) << c.lengthTicks << " " << blockSize;
            processor.releaseResources();
        }
}
