/*
 * Holds processBlock to making no heap allocation once its first blocks are past. A dense piece
 * with controllers in each part plays for 6000 blocks while live notes, auditions, seeks and short
 * pauses are mixed in, and the allocations counted during processBlock are added up and have to
 * come to zero.
 */
#include "PlaybackHarness.h"

#include "AllocationProbe.h"

using cantabel::test::PlaybackHarness;

class AudioThreadAllocation : public PlaybackHarness
{
};

TEST_F (AudioThreadAllocation, SteadyStateBlocksDoNotAllocate)
{
    if (! cantabel::test::AllocationProbe::available())
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";
    prepare (44100.0, 256);
    // prepare installs the recording listener; without it the count covers the processor's own
    // work.
    processor.blockListener.store (nullptr);

    // A dense piece: every part plays, with expression, dynamics and bend.
    NoteList notes;
    std::vector<ControllerList> lists (partCount);
    for (int part = 0; part < partCount; ++part)
        for (int k = 0; k < 400; ++k)
        {
            notes.push_back (note (36 + (part + k) % 60, k * 120 + part, 100 + k % 200, part));
            lists[(size_t) part].push_back ({ k * 120, k % 2 == 0 ? 11 : 1, k % 128, part });
            lists[(size_t) part].push_back ({ k * 120 + 7, ControllerEvent::pitchBendController, 64 + k % 10, part });
        }
    processor.startPlayback (notes, 480, 112, 0.0, &lists);
    processor.startMelodyCapture (480, 4);

    juce::MidiBuffer input;
    long counted = 0;
    for (int block = 0; block < 6000; ++block)
    {
        // Message-thread actions between blocks, outside the count.
        if (block % 97 == 0)
            processor.auditionNote (60 + block % 12, 90, block % 45);
        if (block % 1500 == 700)
            processor.seekPlayback (2000.0);
        // Pauses in block 1999 and resumes in block 2000, so both changes fall in counted blocks.
        if (block % 2000 == 1999)
            processor.pausePlayback();
        if (block % 2000 == 0)
            processor.resumePlayback();
        input.clear();
        input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
        input.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 200);
        input.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 100);
        // processBlock empties the buffer it is given, and this copy allocates, so it is made
        // before the probe exists.
        juce::MidiBuffer midi (input);

        const bool warm = block >= 50;
        if (warm)
        {
            const cantabel::test::AllocationProbe probe;
            processor.processBlock (buffer, midi);
            counted += probe.count();
        }
        else
        {
            processor.processBlock (buffer, midi);
        }
    }
    EXPECT_EQ (counted, 0);
    // A zero count would mean little if nothing had played.
    EXPECT_GT (processor.playPosition.load(), 0.0);
    processor.finishMelodyCapture();
    EXPECT_FALSE (processor.melody.notes.empty());
}
