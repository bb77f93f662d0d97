/*
 * Tests what the processor sends to its sampler in each block: live input, auditions, scheduled
 * notes and controllers, and the chase that restores sounding notes and controller values when
 * playback starts in mid-piece. The recording listener of the harness supplies parts, channels and
 * sample positions, which are compared with positions worked out from tempo and tick. Other tests
 * cover the end of a piece, a WAV export that takes over, timelines with their own tempo, and
 * allocation with system messages in the input. Most expected numbers rest on ticks per second,
 * tempo * ppq / 60.
 */
#include "AllocationProbe.h"
#include "PlaybackHarness.h"

#include "export/WavRenderJob.h"

#include <cmath>

using cantabel::test::AllocationProbe;
using cantabel::test::HeardEvent;
using cantabel::test::PlaybackHarness;

namespace
{
constexpr double rate = 44100.0;
} // namespace

class ProcessorAudio : public PlaybackHarness
{
};

TEST_F (ProcessorAudio, LiveInputIsRechannelledToTheInputPart)
{
    struct Case
    {
        int inputTrack;
        int part;
        int channel;
    };
    // The input track is limited to parts 0 to 44, and the channel is part + 1 up to 16, so -5
    // becomes part 0 on channel 1 and 99 becomes part 44 on channel 16.
    for (const auto c : { Case{ 20, 20, 16 }, Case{ -5, 0, 1 }, Case{ 3, 3, 4 }, Case{ 99, 44, 16 } })
    {
        SCOPED_TRACE (c.inputTrack);
        heard.clear();
        prepare (rate, 512);
        processor.midiInputTrack = c.inputTrack;
        juce::MidiBuffer in;
        // Sent on channel 3, which has to be replaced by the part's channel, while the offset of
        // 17 is kept.
        in.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 17);
        in.addEvent (juce::MidiMessage::controllerEvent (3, 1, 40), 30);
        runBlock (in);
        ASSERT_EQ (heard.events.size(), 2u);
        for (const auto& e : heard.events)
        {
            EXPECT_EQ (e.part, c.part);
            EXPECT_EQ (e.channel(), c.channel);
        }
        EXPECT_TRUE (heard.events[0].isNoteOn());
        EXPECT_EQ (heard.events[0].offset, 17);
        EXPECT_EQ (heard.events[1].offset, 30);
        EXPECT_TRUE (heard.partListMatched);
    }
}

TEST_F (ProcessorAudio, OnsetsAreSampleAccurateAtEveryBlockSize)
{
    // 112 BPM at 480 ticks: 896 ticks a second.
    NoteList notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back (note (60 + i % 12, i * 173 + (i % 3) * 7, 100 + i * 13, i % 24));

    // Block sizes of one sample, odd sizes and large ones: an onset must not depend on where block
    // borders fall.
    for (const int blockSize : { 1, 37, 64, 441, 512, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        heard.clear();
        prepare (rate, blockSize);
        processor.startPlayback (notes, 480, 112, 0.0);
        // The last note ends at tick 7354, about 8.2 s at 896 ticks a second, so ten seconds are
        // enough and the loop still ends if playback does not stop.
        const int blocks = (int) std::ceil (10.0 * rate / blockSize);
        for (int b = 0; b < blocks && processor.playing.load(); ++b)
            runBlock();
        EXPECT_FALSE (processor.playing.load());

        const auto ons = heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); });
        const auto offs = heard.where ([] (const HeardEvent& e) { return e.isNoteOff(); });
        ASSERT_EQ (ons.size(), notes.size());
        ASSERT_EQ (offs.size(), notes.size());
        // playbackNotes is sorted by start, as are the note-ons heard.
        auto sorted = notes;
        std::stable_sort (sorted.begin(), sorted.end(), [] (auto& a, auto& b) { return a.start < b.start; });
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            // Tick 173 gives 173 * 44100 / 896 = 8514.8 and so sample 8514. One sample either way
            // is allowed because the position is added up block by block in floating point.
            const double expected = sorted[i].start * rate / 896.0;
            EXPECT_LE (std::abs ((double) ons[i].sample - std::floor (expected)), 1.0) << "note " << i;
            EXPECT_EQ (ons[i].part, sorted[i].part);
            // Parts from 15 up share channel 16, which is why the part is checked as well as the
            // channel.
            EXPECT_EQ (ons[i].channel(), std::min (16, sorted[i].part + 1));
            EXPECT_EQ (ons[i].data1, sorted[i].pitch);
        }
        for (const auto& off : offs)
        {
            const auto match =
                std::find_if (sorted.begin(), sorted.end(),
                              [&] (const Note& n) { return n.pitch == off.data1 && n.part == off.part; });
            // A note-off has to carry the pitch and part of a note in the list, or the note it
            // should end would go on sounding.
            ASSERT_NE (match, sorted.end());
        }
    }
}

// The onsets checked against an independent reader of the same ticks.
TEST_F (ProcessorAudio, OnsetsMatchMidoTickToSecond)
{
    const juce::File python ("/usr/bin/python3");
    if (!python.existsAsFile())
        GTEST_SKIP() << "no /usr/bin/python3";

    // Ticks around a beat and odd ones, where the seconds do not come out as round numbers.
    std::vector<int> ticks{ 0, 1, 479, 480, 1000, 1919, 4321, 9600, 12345 };
    NoteList notes;
    for (const int t : ticks)
        notes.push_back (note (72, t, 30, 2));

    // The script prints one repr per line, which keeps the full precision of the double. At 100
    // BPM tick 480 is 0.6 s, or sample 28800 at 48000 Hz.
    juce::String script = "import mido\nfor t in [";
    for (const int t : ticks)
        script << t << ",";
    script << "]:\n    print(repr(mido.tick2second(t, 480, mido.bpm2tempo(100))))\n";
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray{ python.getFullPathName(), "-c", script }));
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    juce::StringArray seconds;
    seconds.addLines (output.trim());
    // A failed import gives a non-zero exit code and error text instead of nine numbers, so a
    // machine without the module skips the test.
    if (child.getExitCode() != 0 || seconds.size() != (int) ticks.size())
        GTEST_SKIP() << "python3-mido unavailable: " << output;

    prepare (48000.0, 333);
    processor.startPlayback (notes, 480, 100, 0.0);
    // 4000 blocks of 333 samples are 27.75 s, and the last tick, 12345, comes at about 15.4 s.
    for (int b = 0; b < 4000 && processor.playing.load(); ++b)
        runBlock();
    const auto ons = heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); });
    ASSERT_EQ (ons.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        const double expected = seconds[(int) i].getDoubleValue() * 48000.0;
        EXPECT_LE (std::abs ((double) ons[i].sample - std::floor (expected)), 1.0) << "tick " << ticks[i];
    }
}

TEST_F (ProcessorAudio, ChaseSoundsOnlyNotesUnderWay)
{
    prepare (rate, 512);
    NoteList notes{ note (60, 960, 480, 1),   // starts exactly at the position: a regular note
                    note (62, 900, 61, 2),    // ends within one tick after it: not chased
                    note (64, 900, 600, 3),   // under way: chased
                    note (65, 100, 200, 4) }; // long over
    // Playback starts at tick 960. Pitch 64 lasts until 1500 and has to be started again, while
    // pitch 62 ends at 961 and would be no more than a click.
    processor.startPlayback (notes, 480, 112, 960.0);
    runBlock();

    const auto block = heard.inBlock (0);
    const auto ons = heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); });
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].data1, 64); // the chased note comes first
    EXPECT_EQ (ons[0].offset, 0);
    EXPECT_EQ (ons[0].part, 3);
    EXPECT_EQ (ons[1].data1, 60);
    EXPECT_EQ (ons[1].offset, 0);
    // The first block uses up the request; left set, the held notes would be struck again in each
    // block.
    EXPECT_FALSE (processor.chasePending);

    // A second block does not chase again.
    runBlock();
    EXPECT_EQ (heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); }).size(), 2u);
}

TEST_F (ProcessorAudio, ChaseRestoresExpressionDynamicsAndBendPerPart)
{
    prepare (rate, 512);
    NoteList notes{ note (60, 0, 4000, 5), note (48, 0, 4000, 30) };
    // Lists are indexed by part, so reaching part 30 takes 31 of them.
    std::vector<ControllerList> lists (31);
    lists[5] = { { 100, 11, 70, 5 },
                 { 500, 11, 80, 5 },
                 { 3000, 11, 20, 5 },    // 11: last at or before
                 { 2500, 1, 33, 5 },     // 1: only after, the first one
                 { 200, 128, 200, 5 } }; // bend: sent as 85, at most 127
    lists[30] = { { 1000, 1, 90, 30 } };
    // At 896 ticks a second a block of 512 samples covers about 10 ticks, so the events at 2500
    // and 3000 are not reached in this block. Their values can appear there only through the
    // chase.
    processor.startPlayback (notes, 480, 112, 1000.0, &lists);
    runBlock();

    const auto controllers = heard.where ([] (const HeardEvent& e) { return (e.status & 0xf0) == 0xb0; });
    // Part 5: 11, 1, 85 in that order; part 30 only 1 (at the position: at or before).
    ASSERT_GE (controllers.size(), 4u);
    EXPECT_TRUE (controllers[0].isController (11));
    EXPECT_EQ (controllers[0].data2, 80);
    EXPECT_TRUE (controllers[1].isController (1));
    // Controller 1 has no value before the position, so the first one after it, 33 at tick 2500,
    // is sent early instead of leaving whatever was set before.
    EXPECT_EQ (controllers[1].data2, 33);
    EXPECT_TRUE (controllers[2].isController (85));
    EXPECT_EQ (controllers[2].data2, 127);
    EXPECT_EQ (controllers[2].part, 5);
    EXPECT_TRUE (controllers[3].isController (1));
    EXPECT_EQ (controllers[3].data2, 90);
    EXPECT_EQ (controllers[3].part, 30);
    // Part 30 shares its channel with other high parts; the part number beside the event is what
    // tells them apart.
    EXPECT_EQ (controllers[3].channel(), 16);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (controllers[i].offset, 0);
    // The event at tick 1000 also plays as scheduled in the block itself.
    EXPECT_EQ (controllers.size(), 5u);
}

TEST_F (ProcessorAudio, ControllerKindsAndClamping)
{
    // At 960 ticks a second 4096 samples cover about 89 ticks, so the five controllers fall in the
    // first block.
    prepare (rate, 4096);
    NoteList notes{ note (60, 0, 9600, 7) };
    std::vector<ControllerList> lists (8);
    // Number 128 is the internal bend controller and goes out as 85 with its value held to 0 to
    // 127, so 300 becomes 127 and -4 becomes 0. The other numbers pass unchanged.
    lists[7] = { { 10, 128, 300, 7 }, { 20, 128, -4, 7 }, { 30, 1, 50, 7 }, { 40, 11, 60, 7 }, { 50, 21, 70, 7 } };
    processor.startPlayback (notes, 480, 120, 0.0, &lists);
    // startPlayback asks for a chase, which would add controllers at offset 0 and upset the count.
    processor.chasePending = false; // only the scheduled events here
    runBlock();

    const auto controllers = heard.where ([] (const HeardEvent& e) { return (e.status & 0xf0) == 0xb0; });
    struct Expected
    {
        int number;
        int value;
        int tick;
    };
    const Expected expected[] = { { 85, 127, 10 }, { 85, 0, 20 }, { 1, 50, 30 }, { 11, 60, 40 }, { 21, 70, 50 } };
    ASSERT_EQ (controllers.size(), std::size (expected));
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        EXPECT_TRUE (controllers[i].isController (expected[i].number)) << i;
        EXPECT_EQ (controllers[i].data2, expected[i].value) << i;
        // 120 BPM at 480 ticks: 960 ticks a second.
        EXPECT_EQ (controllers[i].offset, (int) (expected[i].tick * rate / 960.0)) << i;
        EXPECT_EQ (controllers[i].channel(), 8);
    }
}

TEST_F (ProcessorAudio, PlaybackCollapsesARisingIntonationRampAtAnOnset)
{
    prepare (rate, 4096);
    NoteList notes{ note (60, 0, 960, 7), note (62, 960, 960, 7) };
    std::vector<ControllerList> lists (8);
    // A scoop on the first onset; on the second a ramp that falls, kept.
    lists[7] = { { 0, 128, 58, 7 }, { 20, 128, 61, 7 }, { 58, 128, 64, 7 }, { 960, 128, 70, 7 }, { 980, 128, 66, 7 } };
    processor.startPlayback (notes, 480, 120, 0.0, &lists);
    processor.chasePending = false;
    // 20 blocks are about 1.86 s or 1783 ticks, enough to pass the second ramp.
    runBlocks (20); // past tick 1000

    const auto bends = heard.where ([] (const HeardEvent& e) { return e.isController (85); });
    // Five events go in. The rising 58, 61, 64 becomes one 64 on the onset at tick 0, and the
    // falling pair stays, which leaves three.
    ASSERT_EQ (bends.size(), 3u);
    EXPECT_EQ (bends[0].data2, 64);
    EXPECT_EQ (bends[0].offset, 0);
    EXPECT_EQ (bends[1].data2, 70);
    EXPECT_EQ (bends[2].data2, 66);
}

TEST_F (ProcessorAudio, AuditionLastsFourTenthsOfASecond)
{
    prepare (rate, 441);
    // The velocity of 300 is above the MIDI range and has to arrive as 127.
    processor.auditionNote (67, 300, 2);
    runBlock();
    ASSERT_EQ (heard.events.size(), 1u);
    EXPECT_TRUE (heard.events[0].isNoteOn());
    EXPECT_EQ (heard.events[0].data1, 67);
    EXPECT_EQ (heard.events[0].data2, 127);
    EXPECT_EQ (heard.events[0].channel(), 3);
    // 0.4 s at 44100 Hz is 17640 samples, exactly 40 blocks of 441.
    EXPECT_EQ (processor.auditionSamplesLeft, 17640);

    // Blocks 1 to 40: the note-off is due at offset 0 of the last of them, so the length is right
    // to the sample even on a block border.
    runBlocks (40);
    const auto offs = heard.where ([] (const HeardEvent& e) { return e.isNoteOff(); });
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, 17640);
    EXPECT_EQ (offs[0].part, 2);
    EXPECT_FALSE (processor.auditionSounding.load());
}

TEST_F (ProcessorAudio, SecondAuditionReleasesTheFirstInTheSameBlock)
{
    prepare (rate, 512);
    processor.auditionNote (60, 90, 4);
    runBlock();
    processor.auditionNote (62, 90, 4);
    runBlock();
    auto block = heard.inBlock (1);
    ASSERT_EQ (block.size(), 2u);
    // Both events are at offset 0, so their order in the buffer decides. With the note-off second,
    // repeating the same pitch would silence the new note at once.
    EXPECT_TRUE (block[0].isNoteOff());
    EXPECT_EQ (block[0].data1, 60);
    EXPECT_TRUE (block[1].isNoteOn());
    EXPECT_EQ (block[1].data1, 62);
    EXPECT_EQ (block[0].offset, 0);
    EXPECT_EQ (block[1].offset, 0);

    // Re-triggered on another part, the note off goes to the part that sounds.
    processor.auditionNote (64, 90, 30);
    runBlock();
    block = heard.inBlock (2);
    ASSERT_EQ (block.size(), 2u);
    EXPECT_TRUE (block[0].isNoteOff());
    EXPECT_EQ (block[0].data1, 62);
    EXPECT_EQ (block[0].part, 4);
    // Channel 5 belongs to part 4, where the old note sounds. Sent to part 30 on channel 16, the
    // note-off would leave it hanging.
    EXPECT_EQ (block[0].channel(), 5);
    EXPECT_EQ (block[1].part, 30);
}

TEST_F (ProcessorAudio, AuditionOfAPercussionPartPlaysItsSound)
{
    prepare (rate, 512);
    const auto map = processor.copyPercussionMap();
    // Part 24 is a percussion part: the key written in the score's map is auditioned, and the
    // sound at the same place in the sound table is what has to be sent.
    processor.auditionNote (map.notes[0][1], 90, 24);
    runBlock();
    ASSERT_EQ (heard.events.size(), 1u);
    EXPECT_EQ (heard.events[0].data1, processor.percussionSounds().notes[0][1]);
    EXPECT_EQ (heard.events[0].channel(), 16);
}

TEST_F (ProcessorAudio, PlaybackStopsExactlyAtTheEndAndReleasesTheLastNotes)
{
    // 120 BPM, 480 ticks, 48000 Hz, 500-sample blocks: exactly 10 ticks a block,
    // so the last block ends on the end of the piece.
    prepare (48000.0, 500);
    // Two notes end with the piece at tick 1920; the third ends at 1500 and takes the normal way
    // out.
    NoteList notes{ note (60, 0, 1920, 0), note (64, 960, 960, 20), note (67, 1000, 500, 1) };
    processor.startPlayback (notes, 480, 120, 0.0);
    int blocks = 0;
    // The block limit keeps a playback that does not stop from hanging the test.
    while (processor.playing.load() && blocks < 1000)
    {
        runBlock();
        ++blocks;
    }
    // 1920 ticks at 10 a block. One block more would mean that the end is noticed late.
    EXPECT_EQ (blocks, 192);
    EXPECT_FALSE (processor.playing.load());
    EXPECT_DOUBLE_EQ (processor.playPosition.load(), 1920.0);

    const auto offs = heard.where ([] (const HeardEvent& e) { return e.isNoteOff(); });
    ASSERT_EQ (offs.size(), 3u);
    for (const auto& e : offs)
        if (e.data1 != 67)
        {
            EXPECT_EQ (e.block, 191);
            // The end falls on sample 96000, which is offset 500 of a block whose last offset is
            // 499. The note-offs are moved back to 499, because after the stop no later block
            // would send them.
            EXPECT_EQ (e.offset, 499);
        }

    // Past the end nothing more plays.
    runBlocks (3);
    // Three note-ons and three note-offs; a repeated release would raise the count.
    EXPECT_EQ (heard.where ([] (const HeardEvent& e) { return e.isNoteOff() || e.isNoteOn(); }).size(), 6u);
}

TEST_F (ProcessorAudio, WavExportSilencesTheBlockAndDiscardsInput)
{
    prepare (rate, 256);
    processor.startPlayback ({ note (60, 0, 9600, 0) }, 480, 112, 0.0);
    processor.setWavRenderJob (std::make_unique<WavRenderJob>());
    // The capture is armed so that an empty FIFO at the end shows that the export discarded the
    // note, not that nobody was listening.
    processor.startMelodyCapture (480, 4);

    // Old content in the buffer shows that the block is written with silence and not just left
    // alone.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Called directly instead of through runBlock, which passes a copy, because the MIDI buffer
    // itself is examined afterwards.
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
    EXPECT_EQ (heard.blocks, 0);
    // The position does not move during the export, so live playback picks up where it was.
    EXPECT_EQ (processor.playPosition.load(), 0.0);
    EXPECT_EQ (processor.captureFifo.getNumReady(), 0);

    // Once the job is taken back, the block plays again.
    processor.takeWavRenderJob();
    runBlock();
    EXPECT_EQ (heard.blocks, 1);
    EXPECT_GT (processor.playPosition.load(), 0.0);
}

TEST_F (ProcessorAudio, ResetRequestIsConsumedOnce)
{
    prepare (rate, 256);
    // Set by hand as another thread would; the block has to clear it, or the reset would be
    // repeated in the next one.
    processor.resetPending = true;
    runBlock();
    EXPECT_FALSE (processor.resetPending.load());
}

TEST_F (ProcessorAudio, EventsAtOneSampleKeepTheOrderOfTheSteps)
{
    prepare (rate, 512);
    // The second note has length 0, which puts its note-on and note-off at the same sample.
    NoteList notes{ note (60, 0, 480, 3), note (62, 0, 0, 3) };
    std::vector<ControllerList> lists (4);
    lists[3] = { { 0, 11, 100, 3 } };
    processor.startPlayback (notes, 480, 112, 0.0, &lists);
    processor.auditionNote (70, 90, 9);
    // Seeking asks for silencing and for a chase. The controller at tick 0 is at the position, so
    // it is sent twice, once chased and once as scheduled.
    processor.seekPlayback (0.0); // all-notes-off for the list's parts too

    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 80), 0);
    runBlock (in);

    const auto block = heard.inBlock (0);
    // Two events from input and audition, one all-notes-off, two controllers and three note
    // events. The order matters because they share offset 0: an all-notes-off after the note-ons
    // would cut the notes just started.
    ASSERT_EQ (block.size(), 8u);
    EXPECT_EQ (block[0].data1, 50);            // live input
    EXPECT_EQ (block[1].data1, 70);            // audition
    EXPECT_TRUE (block[2].isController (123)); // silencing
    EXPECT_TRUE (block[3].isController (11));  // chased controller
    EXPECT_TRUE (block[4].isController (11));  // scheduled controller
    EXPECT_TRUE (block[5].isNoteOn());         // notes in list order
    EXPECT_EQ (block[5].data1, 60);
    EXPECT_TRUE (block[6].isNoteOn()); // a zero-length note: on before off
    EXPECT_EQ (block[6].data1, 62);
    EXPECT_TRUE (block[7].isNoteOff());
    EXPECT_EQ (block[7].data1, 62);
    for (const auto& e : block)
        EXPECT_EQ (e.offset, 0);
}

TEST_F (ProcessorAudio, ZeroTempoTimelineDoesNotStopTheClock)
{
    prepare (rate, 512);
    SectionTimeline timeline;
    timeline.sectionTimes.push_back ({});
    // At tempo 0 a tick would last forever, so the position would stand still or stop being a
    // finite number.
    timeline.sectionTimes[0].tempo = 0;
    processor.setPlaybackTimeline (timeline);
    processor.startPlayback ({ note (60, 0, 10, 0) }, 480, 112, 0.0);
    runBlock();
    const double p = processor.playPosition.load();
    EXPECT_TRUE (std::isfinite (p));
    EXPECT_GT (p, 0.0);
}

TEST_F (ProcessorAudio, TimelineTempoDrivesPlayback)
{
    // One section at 60 BPM: a block of 44100 samples covers one beat.
    prepare (rate, 44100);
    SectionTimeline timeline;
    timeline.sectionTimes.push_back ({});
    timeline.sectionTimes[0].tempo = 60;
    timeline.sectionTimes[0].bars = 8;
    processor.setPlaybackTimeline (timeline);
    // The 112 BPM passed here has to lose to the timeline: at 60 BPM one second is 480 ticks, at
    // 112 it would be 896.
    processor.startPlayback ({ note (60, 0, 4800, 0) }, 480, 112, 0.0);
    runBlock();
    EXPECT_NEAR (processor.playPosition.load(), 480.0, 1e-9);
}

// A host may pass long system messages with the live input; copying one
// into the block's events would allocate on the audio thread.
TEST_F (ProcessorAudio, LiveSystemMessagesAreDroppedWithoutAllocating)
{
    prepare (rate, 512);
    processor.startMelodyCapture (480, 4);
    processor.startPlayback ({ note (60, 0, 100000, 2), note (64, 2000, 480, 5) }, 480, 112, 0.0);
    // 200 data bytes are too long for MidiMessage to keep inside the object, so copying the
    // message takes heap memory.
    std::vector<juce::uint8> sysex (200, 0x11);
    juce::MidiBuffer in;
    in.ensureSize (4096);
    const auto fill = [&]
    {
        in.clear();
        in.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 3);
        in.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 5);
        in.addEvent (juce::MidiMessage::midiClock(), 6);
    };
    fill();
    // One block runs uncounted so that buffers can reach their working size.
    runBlock (in);

    long allocations = 0;
    for (int b = 0; b < 50; ++b)
    {
        fill();
        juce::MidiBuffer midi;
        // The room is made and the events are copied before the probe starts, so these allocations
        // are not counted.
        midi.ensureSize (4096);
        midi.addEvents (in, 0, -1, 0);
        AllocationProbe probe;
        processor.processBlock (buffer, midi);
        allocations += probe.count();
    }
    // Where counting is not available the sum proves nothing, but the checks below still hold.
    if (AllocationProbe::available())
        EXPECT_EQ (allocations, 0);

    // Status bytes from 0xf0 up are system messages. Neither the long message nor the MIDI clock
    // may reach the sampler.
    for (const auto& e : heard.events)
        EXPECT_LT (e.status, 0xf0) << "block " << e.block;
    // The 50 counted blocks and the one before them, with one live note-on each.
    EXPECT_EQ (heard.where ([] (const HeardEvent& e) { return e.isNoteOn() && e.data1 == 62; }).size(), 51u);
    // Only the note-ons reach the capture.
    EXPECT_EQ (processor.captureFifo.getNumReady(), 51);
}
