/*
 * Checks how playback starts, pauses, seeks and stops, and how those calls reach the audio side. A
 * transport call changes the processor's state and raises pending flags; a later block acts on
 * them, for example by sending controller 123 to silence parts or by sounding a note already under
 * way, the chase. Many tests therefore look at the flags, run a block and then read the events the
 * harness heard, with blocks numbered from 0. The last test runs both sides on separate threads.
 */
#include "PlaybackHarness.h"

#include <thread>

using cantabel::test::HeardEvent;
using cantabel::test::PlaybackHarness;

class Transport : public PlaybackHarness
{
protected:
    // The tests count on these values, both for the exact position after a block and for how many
    // blocks a short note lasts.
    void SetUp() override { prepare (44100.0, 512); }

    // Lists the parts that were sent controller 123, all notes off in MIDI, during one block. The
    // order is the order heard, and a part told twice would appear twice.
    std::vector<int> silencedParts (int block) const
    {
        std::vector<int> parts;
        for (const auto& e : heard.inBlock (block))
            if (e.isController (123))
                parts.push_back (e.part);
        return parts;
    }
};

TEST_F (Transport, StartClampsPositionAndDefaults)
{
    // The three numbers are all out of range: 0 ticks per quarter and tempo -1 are replaced by 480
    // and 112, and position -10 by 0.
    processor.startPlayback ({ note (60, 0, 480, 0) }, 0, -1, -10.0);
    EXPECT_EQ (processor.playPosition.load(), 0.0);
    EXPECT_FALSE (processor.chasePending);
    EXPECT_EQ (processor.playbackPpq, 480);
    EXPECT_EQ (processor.playbackTempo, 112);
    EXPECT_TRUE (processor.playing.load());
    EXPECT_FALSE (processor.paused.load());
    EXPECT_FALSE (processor.notesOffPending); // it was stopped
    EXPECT_TRUE (processor.sampler.requestControllerReset.load());

    // 112 BPM at 480 ticks over one block.
    runBlock();
    // 112 beats of 480 ticks a minute are 896 ticks a second, so one block moves the position by
    // about 10.4 ticks.
    EXPECT_NEAR (processor.playPosition.load(), 512.0 * 896.0 / 44100.0, 1e-9);
}

TEST_F (Transport, StartWithPositionOrControllersArmsTheChase)
{
    processor.startPlayback ({ note (60, 0, 480, 0) }, 480, 112, 100.0);
    EXPECT_TRUE (processor.chasePending);
    EXPECT_EQ (processor.playPosition.load(), 100.0);

    // A controller list arms the chase even at position 0, where a start with notes alone does
    // not.
    std::vector<ControllerList> lists (1);
    lists[0] = { { 0, 11, 90, 0 } };
    processor.startPlayback ({ note (60, 0, 480, 0) }, 480, 112, 0.0, &lists);
    EXPECT_TRUE (processor.chasePending);
}

TEST_F (Transport, StartWithoutNotesStops)
{
    processor.startPlayback ({}, 480, 112, 0.0);
    EXPECT_FALSE (processor.playing.load());
    EXPECT_FALSE (processor.paused.load());
}

TEST_F (Transport, RestartSilencesThePartsOfTheOldList)
{
    processor.startPlayback ({ note (60, 0, 9600, 3), note (62, 0, 9600, 40) }, 480, 112, 0.0);
    runBlock();
    processor.startPlayback ({ note (64, 0, 9600, 7) }, 480, 112, 0.0);
    EXPECT_TRUE (processor.notesOffPending);
    runBlock();
    // Old parts 3 and 40, and the new list's part 7, in index order.
    EXPECT_EQ (silencedParts (1), (std::vector<int>{ 3, 7, 40 }));
    EXPECT_FALSE (processor.notesOffPending);
}

TEST_F (Transport, ListsAreSortedAndPercussionRemapped)
{
    const auto map = processor.copyPercussionMap();
    const auto sounds = processor.percussionSounds();
    // Part 24 has its pitches translated: one found in the map becomes the sound at the same
    // technique and place, so notes[0][2] of the map turns into notes[0][2] of the sounds. The two
    // hits share tick 100 and are expected in the order given.
    NoteList notes{ note (60, 500, 10, 0), note (map.notes[0][2], 100, 10, 24),
                    note (5, 100, 10, 24), // not in the map: technique 0's sound
                    note (61, 0, 10, 0) };
    processor.startPlayback (notes, 480, 112, 0.0);
    const auto& list = processor.playbackNotes;
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0].start, 0);
    EXPECT_EQ (list[1].pitch, sounds.notes[0][2]);
    EXPECT_EQ (list[2].pitch, sounds.notes[0][0]);
    EXPECT_EQ (list[3].start, 500);
    EXPECT_EQ (list[3].pitch, 60); // other parts keep their notes
}

TEST_F (Transport, ControllerListsFollowThePartsPresent)
{
    NoteList notes{ note (60, 0, 480, 1), note (60, 0, 480, 5), note (60, 0, 480, 44) };
    std::vector<ControllerList> lists (6);
    lists[0] = { { 0, 11, 10, 0 } }; // part 0 plays no note
    lists[1] = { { 300, 1, 20, 9 }, { 100, 1, 21, 9 } };
    lists[5] = { { 200, 11, 30, 5 } };
    // Part 44 has notes but the lists stop at 6 entries.
    processor.startPlayback (notes, 480, 112, 0.0, &lists);
    // Parts 1 and 5 have both notes and a list. Their three entries are merged and sorted by tick
    // across parts, giving 100, 200 and 300.
    const auto& c = processor.playbackControllers;
    ASSERT_EQ (c.size(), 3u);
    EXPECT_EQ (c[0].tick, 100);
    EXPECT_EQ (c[0].part, 1); // the list index, not the stored part
    EXPECT_EQ (c[1].tick, 200);
    EXPECT_EQ (c[1].part, 5);
    EXPECT_EQ (c[2].tick, 300);
}

TEST_F (Transport, PauseAndResume)
{
    processor.startPlayback ({ note (60, 0, 96000, 2) }, 480, 112, 0.0);
    runBlocks (3);
    const double at = processor.playPosition.load();
    processor.pausePlayback();
    EXPECT_FALSE (processor.playing.load());
    EXPECT_TRUE (processor.paused.load());
    // The silence goes out in the first block after the pause, number 3 since blocks 0 to 2 have
    // run, while the position stands still.
    runBlock();
    EXPECT_EQ (silencedParts (3), (std::vector<int>{ 2 }));
    EXPECT_EQ (processor.playPosition.load(), at);

    processor.pausePlayback(); // paused already: nothing changes
    EXPECT_TRUE (processor.paused.load());

    processor.resumePlayback();
    EXPECT_TRUE (processor.playing.load());
    // Resuming does not arm the chase, which would sound the held note a second time.
    EXPECT_FALSE (processor.chasePending);
    runBlock();
    EXPECT_GT (processor.playPosition.load(), at);
    // The held note is not sounded again.
    EXPECT_EQ (heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); }).size(), 1u);
}

TEST_F (Transport, ResumeAtOrPastTheEnd)
{
    // The note ends at tick 10 and a block covers about 10.4, so playback reaches its end and
    // stops rather than pauses; resuming then does nothing.
    processor.startPlayback ({ note (60, 0, 10, 0) }, 480, 112, 0.0);
    runBlocks (2);
    EXPECT_FALSE (processor.playing.load()); // ran to its end: stopped
    processor.resumePlayback();
    EXPECT_FALSE (processor.playing.load());

    processor.startPlayback ({ note (60, 0, 10, 0) }, 480, 112, 0.0);
    processor.pausePlayback();
    // A paused transport standing at the end, tick 10, starts over from 0 when resumed.
    processor.seekPlayback (10.0);
    processor.resumePlayback();
    EXPECT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playPosition.load(), 0.0);
}

TEST_F (Transport, SeekWhileStoppedChasesWhenPlaybackRuns)
{
    processor.startPlayback ({ note (60, 0, 9600, 0) }, 480, 112, 0.0);
    processor.stopTransport();
    // Cleared by hand so that the checks below show just what seekPlayback raises.
    processor.chasePending = false;
    processor.notesOffPending = false;
    processor.seekPlayback (-3.0);
    EXPECT_EQ (processor.playPosition.load(), 0.0);
    processor.seekPlayback (1000.0);
    EXPECT_EQ (processor.playPosition.load(), 1000.0);
    EXPECT_TRUE (processor.chasePending);
    EXPECT_FALSE (processor.notesOffPending);
    runBlock();
    EXPECT_TRUE (processor.chasePending); // not consumed while stopped

    // Set directly, because startPlayback would set the position and flags afresh. The note spans
    // ticks 0 to 9600, so at 1000 it is under way and must sound from the block's first sample.
    processor.playing = true;
    runBlock();
    const auto ons = heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); });
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].offset, 0);
}

TEST_F (Transport, SeekWhilePlayingSilencesAndChases)
{
    processor.startPlayback ({ note (60, 0, 9600, 6) }, 480, 112, 0.0);
    runBlock();
    processor.seekPlayback (4800.0);
    EXPECT_TRUE (processor.notesOffPending);
    runBlock();
    const auto block = heard.inBlock (1);
    ASSERT_EQ (block.size(), 2u);
    // The order matters: a note sounded before controller 123 would be cut off by it.
    EXPECT_TRUE (block[0].isController (123));
    EXPECT_TRUE (block[1].isNoteOn()); // the note under way sounds again
}

TEST_F (Transport, StopResetsEverything)
{
    processor.startPlayback ({ note (60, 0, 9600, 0) }, 480, 112, 0.0);
    processor.auditionNote (60, 90, 3);
    runBlock();
    processor.stopPlayback();
    EXPECT_FALSE (processor.playing.load());
    EXPECT_FALSE (processor.paused.load());
    EXPECT_EQ (processor.playPosition.load(), 0.0);
    EXPECT_TRUE (processor.notesOffPending);
    EXPECT_TRUE (processor.resetPending.load());
    EXPECT_FALSE (processor.auditionSounding.load());
    EXPECT_FALSE (processor.auditionPending.load());
    runBlock();
    EXPECT_FALSE (processor.resetPending.load());
    // Part 0, which the note list uses, gets controller 123; the auditioned part 3 is not in that
    // list and does not show up here.
    EXPECT_EQ (silencedParts (1), (std::vector<int>{ 0 }));
}

TEST_F (Transport, StopTransportLeavesAuditionAndReset)
{
    processor.auditionNote (60, 90, 3);
    // Unlike stopPlayback, this neither cancels the audition nor asks for a reset.
    processor.stopTransport();
    EXPECT_TRUE (processor.auditionPending.load());
    EXPECT_FALSE (processor.resetPending.load());
    EXPECT_TRUE (processor.notesOffPending);
}

TEST_F (Transport, TimelineAndSnapshotHandOver)
{
    SectionTimeline t;
    t.sectionTimes.push_back ({});
    t.sectionTimes[0].tempo = 77;
    processor.setPlaybackTimeline (t);
    EXPECT_EQ (processor.timeline, t);

    GenerationSnapshot snapshot;
    snapshot.tempo = 131;
    snapshot.formPlan.name = "Rondó";
    snapshot.timeline.ppq = 960;
    snapshot.chords.resize (3);
    processor.startPlayback ({ note (60, 0, 9600, 0) }, 480, 112, 0.0);
    // The snapshot replaces the stored piece, not the running playback: tempo becomes 131 while
    // playbackTempo stays 112.
    processor.applyGenerationSnapshot (snapshot);
    EXPECT_EQ (processor.tempo, 131);
    EXPECT_EQ (processor.formPlan.name, "Rondó");
    EXPECT_EQ (processor.timeline.ppq, 960);
    EXPECT_EQ (processor.chords.size(), 3u);
    // The playback list keeps going.
    EXPECT_TRUE (processor.playing.load());
    EXPECT_EQ (processor.playbackTempo, 112);
}

// A block sees either the old list or the new one while the message thread
// keeps replacing it.
TEST_F (Transport, ConcurrentRestartsKeepBlocksConsistent)
{
    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, 512);
            while (!done.load())
            {
                juce::MidiBuffer m;
                processor.processBlock (b, m);
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        NoteList notes;
        // The part shifts with i, so the same pitch and start tick land on another part in the
        // next list: k = 0 plays on part 0 in the first list and on part 1 in the second.
        for (int k = 0; k < 200; ++k)
            notes.push_back (note (40 + k % 50, k * 7, 30, (i + k) % 45));
        processor.startPlayback (notes, 480, 112, (double) (i % 5) * 10.0);
        // Seeks and stops come at different rates, so they fall alone after some restarts and
        // together after others, such as i = 77.
        if (i % 7 == 0)
            processor.seekPlayback (50.0);
        if (i % 11 == 0)
            processor.stopPlayback();
    }
    // The flag ends the loop and the join waits for the last block, so the result is read when no
    // block is running.
    done = true;
    audio.join();
    EXPECT_TRUE (heard.partListMatched);
}
