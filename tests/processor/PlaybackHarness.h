/*
 * Lets tests drive the processor one block at a time and look at the MIDI events handed to its
 * sampler. The harness owns the processor and a recording listener; prepare connects the two, each
 * block run adds its events with block number, part and running sample position, and TearDown
 * disconnects them. Tests then pick events by block or by a predicate. A play head that tests can
 * set stands in for the host's transport.
 */
#pragma once

#include "TestSupport.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace cantabel::test
{
// One MIDI event as the sampler received it.
struct HeardEvent
{
    int block = 0;
    int offset = 0;
    int64_t sample = 0; // from the first block driven
    int part = 0;
    int status = 0;
    int data1 = 0;
    int data2 = 0;

    // The low four bits hold the channel from 0, so status 0x92 is channel 3.
    int channel() const { return (status & 0x0f) + 1; }
    bool isNoteOn() const { return (status & 0xf0) == 0x90 && data2 > 0; }
    // MIDI lets a note-on with velocity 0 stand for a note-off, so both forms count.
    bool isNoteOff() const { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data2 == 0); }
    bool isController (int number) const { return (status & 0xf0) == 0xb0 && data1 == number; }
};

// Records what each block hands to the sampler. Room is reserved up front
// so recording does not allocate while a block runs.
class RecordingListener : public CantabelProcessor::BlockListener
{
public:
    RecordingListener() { events.reserve (200000); }

    void blockBuilt (const juce::MidiBuffer& midi, const std::vector<int>& parts, int numSamples) override
    {
        int index = 0;
        for (const auto metadata : midi)
        {
            const auto* raw = metadata.data;
            HeardEvent e;
            e.block = blocks;
            e.offset = metadata.samplePosition;
            e.sample = samplesSoFar + metadata.samplePosition;
            // The part list runs parallel to the MIDI buffer, one entry per event. If it is too
            // short the event gets part -1.
            e.part = index < (int) parts.size() ? parts[(size_t) index] : -1;
            e.status = raw[0];
            e.data1 = metadata.numBytes > 1 ? raw[1] : 0;
            e.data2 = metadata.numBytes > 2 ? raw[2] : 0;
            // A full list drops further events instead of growing, since growth would allocate
            // inside the block.
            if (events.size() < events.capacity())
                events.push_back (e);
            ++index;
        }
        // Once false this stays false, and clear() does not reset it, so one mismatch in a test
        // cannot be hidden by later blocks.
        partListMatched = partListMatched && index == (int) parts.size();
        samplesSoFar += numSamples;
        ++blocks;
    }

    std::vector<HeardEvent> inBlock (int block) const
    {
        std::vector<HeardEvent> out;
        for (const auto& e : events)
            if (e.block == block)
                out.push_back (e);
        return out;
    }

    template <typename Pred> std::vector<HeardEvent> where (Pred pred) const
    {
        std::vector<HeardEvent> out;
        for (const auto& e : events)
            if (pred (e))
                out.push_back (e);
        return out;
    }

    void clear()
    {
        // Clearing a vector keeps its capacity, so the reserved room is still there afterwards.
        events.clear();
        blocks = 0;
        samplesSoFar = 0;
    }

    std::vector<HeardEvent> events;
    int blocks = 0;
    int64_t samplesSoFar = 0;
    bool partListMatched = true;
};

// A host position that tests set between blocks.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result is how a host says that it has no position to give.
        if (!present)
            return {};
        return info;
    }

    bool present = true;
    PositionInfo info;
};

// Drives the processor block by block as an audio device would.
class PlaybackHarness : public MessageLoopTest
{
protected:
    void prepare (double rate, int blockSize)
    {
        processor.prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
        processor.blockListener.store (&heard);
    }

    // heard is declared after processor and so destroyed before it; the processor must not keep a
    // pointer to it.
    void TearDown() override { processor.blockListener.store (nullptr); }

    void runBlock (const juce::MidiBuffer& input = {})
    {
        // processBlock empties its MIDI buffer, so it gets a copy and the caller can use the input
        // again.
        juce::MidiBuffer midi (input);
        processor.processBlock (buffer, midi);
    }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            runBlock();
    }

    static Note note (int pitch, int start, int length, int part, int velocity = 90)
    {
        Note n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.part = part;
        n.velocity = velocity;
        return n;
    }

    CantabelProcessor processor;
    RecordingListener heard;
    juce::AudioBuffer<float> buffer;
};
} // namespace cantabel::test
