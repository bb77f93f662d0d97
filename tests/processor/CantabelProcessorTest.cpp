/*
 * Checks the processor as a host sees it: its state after construction, its answers to the
 * framework, prepare and release, saving and restoring state, and silence or sound depending on
 * whether a bank is loaded. Several tests turn on threads: state restored off the message thread
 * is announced later through the message loop, the destructor waits for a running export thread,
 * and the default bank is read in the background. These tests run the message loop themselves with
 * runUntil, so nothing posted to it takes effect before that call.
 */
#include "TestSupport.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using cantabel::test::MessageLoopTest;

class ProcessorTest : public MessageLoopTest
{
};

TEST_F (ProcessorTest, NewProcessorHasProjectDefaults)
{
    CantabelProcessor p;
    EXPECT_EQ (p.style, 4);
    EXPECT_EQ (p.tempo, 112);
    EXPECT_EQ (p.key, 0);
    EXPECT_EQ (p.textureTarget, -1);
    EXPECT_TRUE (p.fullOrchestra);
    EXPECT_TRUE (p.autoInstruments);
    EXPECT_TRUE (p.learn);
    EXPECT_TRUE (p.useImported);
    EXPECT_FALSE (p.melodiaCompleta);
    EXPECT_TRUE (p.parts.empty());
    EXPECT_EQ (p.melody.ppq, 480);
    EXPECT_EQ (p.melody.timeNum, 4);
    EXPECT_EQ (p.melody.timeDen, 4);
    EXPECT_EQ (p.melody.root, -1);
    EXPECT_EQ (p.activeVariation, -1);
    EXPECT_EQ (p.ancho, 680);
    EXPECT_EQ (p.alto, 800);
    EXPECT_EQ (p.timeline.ppq, 480);
    // The FIFO hands out indexes into captureBuffer and holds no data itself, so the two sizes
    // have to match; a larger FIFO would point past the end of the buffer.
    EXPECT_EQ ((int) p.captureBuffer.size(), 8192);
    EXPECT_EQ (p.captureFifo.getTotalSize(), 8192);

    // The export settings are reset at construction, not left empty.
    EXPECT_EQ (p.bounce.bounceAllowed.size(), 45u);
    EXPECT_EQ (p.bounce.bounceTechs.size(), 45u);
    EXPECT_EQ (p.bounce.equilibrio.size(), 135u);
    EXPECT_EQ (p.bounce.eq.size(), 135u);
    ASSERT_EQ (p.bounce.rangos.size(), 45u);
    EXPECT_EQ (p.bounce.rangos[3], std::make_pair (-1, -1));
    EXPECT_EQ (p.bounce.bounceAllowed[44], 255);
}

TEST_F (ProcessorTest, FrameworkAnswers)
{
    CantabelProcessor p;
    EXPECT_EQ (p.getName(), "Cantabel");
    EXPECT_EQ (p.getOutputChannelName (0), "Orquesta");
    EXPECT_EQ (p.getOutputChannelName (1), "");
    EXPECT_EQ (p.getInputChannelName (0), "");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 30.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Orquesta");
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorTest, PrepareReservesBlockScratch)
{
    CantabelProcessor p;
    p.prepareToPlay (48000.0, 256);
    EXPECT_DOUBLE_EQ (p.sampleRate, 48000.0);
    EXPECT_TRUE (p.sampler.isPrepared());
    // Capacity is checked, not size: the room is reserved here so that appending a block's events
    // need not allocate on the audio thread.
    EXPECT_GE (p.blockEvents.capacity(), 2048u);
    EXPECT_GE (p.blockEventParts.capacity(), 2048u);
    p.releaseResources();
    EXPECT_FALSE (p.sampler.isPrepared());
}

TEST_F (ProcessorTest, OffThreadStateRestoreNotifiesOnceOnMessageThread)
{
    CantabelProcessor source;
    source.tempo = 96;
    juce::MemoryBlock state;
    source.getStateInformation (state);

    CantabelProcessor p;
    // Both are atomic because a callback run on the wrong thread would touch them from the worker,
    // and the test has to report that without a data race.
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { true };
    p.onStateChanged = [&] {
        ++calls;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            onMessageThread = false;
    };

    // Twenty restores are queued before the loop runs once, so they have to merge into a single
    // notification.
    std::thread worker ([&] {
        for (int i = 0; i < 20; ++i)
            p.setStateInformation (state.getData(), (int) state.getSize());
    });
    worker.join();
    EXPECT_EQ (calls.load(), 0); // nothing runs before the message loop does
    EXPECT_TRUE (runUntil ([&] { return calls.load() > 0; }));
    // The predicate is always false, so the loop runs for its whole time limit and a second, late
    // notification would still be counted.
    runUntil ([] { return false; }, 200);
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (onMessageThread.load());
    EXPECT_EQ (p.tempo, 96);
}

TEST_F (ProcessorTest, MessageThreadStateRestoreNotifiesBeforeReturning)
{
    CantabelProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    int calls = 0;
    p.onStateChanged = [&] { ++calls; };
    // The test body is on the message thread, so the callback runs inside this call and a plain
    // int is enough for the counter.
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (calls, 1);
    // Running the loop afterwards shows that the direct call did not also leave a queued one
    // behind.
    runUntil ([] { return false; }, 100);
    EXPECT_EQ (calls, 1);
}

TEST_F (ProcessorTest, GarbageStateChangesNothing)
{
    CantabelProcessor p;
    int calls = 0;
    p.onStateChanged = [&] { ++calls; };
    const char junk[] = "not a state block at all";
    // The size includes the terminating zero, 25 bytes in all. Neither this block nor the null one
    // may change a value or notify.
    p.setStateInformation (junk, (int) sizeof (junk));
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (p.tempo, 112);
}

TEST_F (ProcessorTest, SilentBlocksWithoutBank)
{
    CantabelProcessor p;
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.applyGain (0.0f);
    // A stray sample left by the host: without a bank the block has to overwrite it, as the
    // magnitude must be exactly 0.
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    if (! p.sampler.hasBank())
    {
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        return;
    }
    // A machine with Debian's SoundFonts loads one at start-up: the note sounds.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 0, 512), 0.0f);
}

TEST_F (ProcessorTest, DestructionWaitsForExportCloser)
{
    std::atomic<bool> closed { false };
    {
        CantabelProcessor p;
        // The processor's destructor has to join this thread; destroying a std::thread that is
        // still joinable ends the program. The flag is set after 100 ms, so it is true right after
        // the scope only if the destructor waited. It is declared outside the scope to outlive the
        // thread.
        p.wavCloser = std::thread ([&closed] {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            closed = true;
        });
    }
    EXPECT_TRUE (closed.load());
}

// The standalone's processor comes up before its default bank is read and
// publishes the bank from the message thread; a bank chosen meanwhile stays.
class DefaultBankInBackground : public MessageLoopTest
{
};

TEST_F (DefaultBankInBackground, TheBankArrivesAfterConstructionAndAChosenBankWins)
{
    const juce::File timGm ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!juce::File ("/usr/share/sounds/sf2/default-GM.sf2").existsAsFile() || !timGm.existsAsFile())
        GTEST_SKIP() << "Debian's General MIDI SoundFonts are not installed";

    {
        CantabelProcessor p (CantabelProcessor::DefaultBank::inBackground);
        EXPECT_TRUE (p.defaultBankLoading());
        // Holds however fast the file is read, because the bank is published through the message
        // loop and this thread has not run it yet.
        EXPECT_FALSE (p.sampler.hasBank());
        EXPECT_EQ (p.defaultBankReadsEnded(), 0);
        ASSERT_TRUE (runUntil ([&] { return !p.defaultBankLoading(); }, 30000));
        EXPECT_TRUE (p.sampler.hasBank());
        EXPECT_EQ (p.defaultBankReadsEnded(), 1);
        EXPECT_GT (p.sampler.presetCount(), 100);
    }
    {
        CantabelProcessor p (CantabelProcessor::DefaultBank::inBackground);
        // Loaded before the loop first runs, so the background bank comes in second and has to
        // give way.
        ASSERT_TRUE (p.sampler.loadSoundBank (timGm.getFullPathName()));
        ASSERT_TRUE (runUntil ([&] { return !p.defaultBankLoading(); }, 30000));
        EXPECT_EQ (p.sampler.bankPathOrStatus(), timGm.getFullPathName());
    }
    {
        CantabelProcessor p (CantabelProcessor::DefaultBank::none);
        EXPECT_FALSE (p.defaultBankLoading());
        EXPECT_FALSE (p.sampler.hasBank());
    }
}
