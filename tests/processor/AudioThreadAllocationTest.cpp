#include "PlaybackHarness.h"

#include <atomic>
#include <cstdlib>

// Counts heap allocations made by the calling thread while counting is on.
// malloc itself is interposed (operator new and JUCE's heap blocks both end
// there); sanitizer builds keep their own allocator and skip the test.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CANTABEL_COUNTS_ALLOCATIONS 1

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool countingHere = false;
std::atomic<long> allocationsCounted{ 0 };

void noteAllocation()
{
    if (countingHere)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}
#endif

using cantabel::test::PlaybackHarness;

class AudioThreadAllocation : public PlaybackHarness
{
};

TEST_F (AudioThreadAllocation, SteadyStateBlocksDoNotAllocate)
{
#ifndef CANTABEL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without sanitizers";
#else
    prepare (44100.0, 256);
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
        if (block % 2000 == 1999)
            processor.pausePlayback();
        if (block % 2000 == 0)
            processor.resumePlayback();
        input.clear();
        input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
        input.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 200);
        input.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 100);
        juce::MidiBuffer midi (input);

        const bool warm = block >= 50;
        allocationsCounted = 0;
        countingHere = warm;
        processor.processBlock (buffer, midi);
        countingHere = false;
        if (warm)
            counted += allocationsCounted.load();
    }
    EXPECT_EQ (counted, 0);
    EXPECT_GT (processor.playPosition.load(), 0.0);
    processor.finishMelodyCapture();
    EXPECT_FALSE (processor.melody.notes.empty());
#endif
}
