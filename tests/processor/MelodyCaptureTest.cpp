/*
 * Follows live notes from processBlock through the capture FIFO into the finished melody.
 * startMelodyCapture arms the capture and restarts its clock, the blocks put timed events in the
 * FIFO, and finishMelodyCapture turns them into notes with lengths, bars, metre, key and learned
 * intervals. Ticks come from a free 120 BPM clock unless a playing host gives usable timing, which
 * is taken once per capture. The fixture arms a capture before each test, so a test that needs
 * other settings arms again.
 */
#include "PlaybackHarness.h"

#include "form/LearnedStyle.h"
#include "model/libbase/Texts.h"

#include <cmath>

using cantabel::test::PlaybackHarness;
using cantabel::test::TestPlayHead;

namespace
{
// 120 BPM at 480 ticks is 960 ticks a second: at this rate one tick is
// exactly 64 samples, so the capture clock's ticks are exact.
constexpr double rate = 61440.0;
// One block covers 8192 / 64 = 128 ticks.
constexpr int blockSize = 8192;

juce::MidiMessage on (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0);
}
} // namespace

class MelodyCapture : public PlaybackHarness
{
protected:
    void SetUp() override
    {
        prepare (rate, blockSize);
        processor.startMelodyCapture (480, 4);
    }

    // Plays events at ticks of the free-running 120 BPM clock.
    void playAtTicks (const std::vector<std::pair<int, juce::MidiMessage>>& events)
    {
        // Blocks are counted from 0 in each call, so the ticks agree with the capture clock only
        // if the capture was armed just before. The events have to be in tick order.
        int block = 0;
        size_t next = 0;
        while (next < events.size())
        {
            juce::MidiBuffer in;
            const int64_t blockStart = (int64_t) block * blockSize;
            for (; next < events.size(); ++next)
            {
                const int64_t sample = (int64_t) events[next].first * 64;
                // An event on the block's end belongs to the next one: tick 128 is sample 8192,
                // which is offset 0 of block 1. A block without events is still run, since that is
                // what moves the clock on.
                if (sample >= blockStart + blockSize)
                    break;
                in.addEvent (events[next].second, (int) (sample - blockStart));
            }
            runBlock (in);
            ++block;
        }
    }

    // The position stands still until the next call; a test that spans several blocks has to move
    // it by hand, as a host would.
    void setHost (double ppqPosition, double bpm, int num, int den, bool playing = true)
    {
        head.info.setIsPlaying (playing);
        head.info.setPpqPosition (ppqPosition);
        head.info.setBpm (bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ num, den });
        processor.setPlayHead (&head);
    }

    TestPlayHead head;
};

TEST_F (MelodyCapture, FreeClockTimesNotesAndLengths)
{
    // The three notes cover the three ways to get a length: 30 ticks are raised to 60, 1000 - 200
    // = 800 is kept, and a note without a note-off gets one beat.
    playAtTicks ({ { 100, on (60) }, { 130, off (60) }, { 200, on (62, 70) }, { 1000, off (62) }, { 1200, on (64) } });
    processor.finishMelodyCapture();

    const auto& notes = processor.melody.notes;
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].start, 100);
    EXPECT_EQ (notes[0].length, 60); // 30 ticks held: the shortest length
    EXPECT_EQ (notes[1].start, 200);
    EXPECT_EQ (notes[1].length, 800);
    EXPECT_EQ (notes[1].velocity, 70);
    EXPECT_EQ (notes[2].length, 480); // never released
    EXPECT_FALSE (processor.capturing.load());
    // Without a host the melody keeps the capture clock and no tempo.
    EXPECT_EQ (processor.melody.bpm, 0.0);
    EXPECT_EQ (processor.melody.timeNum, 4);
}

TEST_F (MelodyCapture, NoteOffLengthFromOneThousand)
{
    playAtTicks ({ { 100, on (60) }, { 1000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) } });
    processor.finishMelodyCapture();
    ASSERT_EQ (processor.melody.notes.size(), 1u);
    EXPECT_EQ (processor.melody.notes[0].length, 900); // velocity 0 counts as a note-off
}

TEST_F (MelodyCapture, ThreeFourHostAlignsTheFirstBar)
{
    // Host at quarter 4 (tick 1920), 120 BPM, 3/4; the note comes 80 ticks later.
    setHost (4.0, 120.0, 3, 4);
    juce::MidiBuffer in;
    in.addEvent (on (67), 80 * 64);
    runBlock (in);
    // The block before covered 128 ticks, so the host has moved on by 128 / 480 of a quarter, to
    // tick 2048. The note began at 2000, which leaves the 48 ticks held.
    setHost (4.0 + (double) blockSize / 64.0 / 480.0, 120.0, 3, 4);
    juce::MidiBuffer in2;
    in2.addEvent (off (67), 0);
    runBlock (in2);
    processor.finishMelodyCapture();

    const auto& m = processor.melody;
    ASSERT_EQ (m.notes.size(), 1u);
    // A 3/4 bar is 3 * 480 = 1440 ticks. The one whole bar before the first note is cut, and the
    // note keeps its place within its bar.
    EXPECT_EQ (m.notes[0].start, 560); // 2000 - 1440
    EXPECT_EQ (m.notes[0].length, 60); // held 48 ticks
    EXPECT_EQ (m.timeNum, 3);
    EXPECT_EQ (m.timeDen, 4);
    EXPECT_EQ (m.beats, 3);
    EXPECT_EQ (m.bpm, 120.0);
    // One bar would hold the note; a finished capture has at least four.
    EXPECT_EQ (m.bars, 4);
}

TEST_F (MelodyCapture, HostTimingIsTakenOnceAndOddMetresIgnored)
{
    // The tempo of 90 is taken although the 6/16 metre is refused, so one unusable value does not
    // discard the other.
    setHost (0.0, 90.0, 6, 16);
    juce::MidiBuffer in;
    in.addEvent (on (60), 0);
    runBlock (in);
    // A changed tempo and metre in a later block have no effect on a capture that already has its
    // timing.
    setHost (1.0, 140.0, 3, 4);
    runBlock();
    processor.finishMelodyCapture();
    EXPECT_EQ (processor.melody.bpm, 90.0);
    EXPECT_EQ (processor.melody.timeNum, 4);
    EXPECT_EQ (processor.melody.timeDen, 4);
}

TEST_F (MelodyCapture, AHostNumeratorBeyondWhatAProjectKeepsIsIgnored)
{
    for (const int num : { 33, 1 << 20 })
    {
        // Host timing is taken once per capture, so each numerator needs a capture of its own.
        processor.startMelodyCapture (480, 4);
        setHost (0.0, 100.0, num, 4);
        juce::MidiBuffer in;
        in.addEvent (on (60), 0);
        runBlock (in);
        processor.finishMelodyCapture();
        EXPECT_EQ (processor.melody.timeNum, 4) << num;
        EXPECT_EQ (processor.melody.bpm, 100.0) << num;
        processor.setPlayHead (nullptr);
    }
}

TEST_F (MelodyCapture, StoppedHostLeavesTheFreeClock)
{
    // Were the stopped host's position used, the note would start at 8 * 480 + 100 = 3940 instead
    // of 100.
    setHost (8.0, 90.0, 3, 4, false);
    playAtTicks ({ { 100, on (60) } });
    processor.finishMelodyCapture();
    ASSERT_EQ (processor.melody.notes.size(), 1u);
    EXPECT_EQ (processor.melody.notes[0].start, 100);
    EXPECT_FALSE (processor.hostTimingTaken.load());
}

TEST_F (MelodyCapture, HostPreRollNeverGivesNegativeTicks)
{
    processor.melodiaCompleta = true; // no bar alignment: the raw tick shows
    // One quarter before the start is tick -480; ten ticks later the note would be at -470, and it
    // is held at 0.
    setHost (-1.0, 120.0, 4, 4);
    juce::MidiBuffer in;
    in.addEvent (on (60), 64 * 10);
    runBlock (in);
    processor.finishMelodyCapture();
    ASSERT_EQ (processor.melody.notes.size(), 1u);
    EXPECT_EQ (processor.melody.notes[0].start, 0);
}

TEST_F (MelodyCapture, WholeMelodyIsNotShifted)
{
    processor.melodiaCompleta = true;
    // The same host and note as in the 3/4 test above, but a complete melody keeps its raw tick,
    // 1920 + 80 = 2000.
    setHost (4.0, 120.0, 3, 4);
    juce::MidiBuffer in;
    in.addEvent (on (67), 80 * 64);
    runBlock (in);
    processor.finishMelodyCapture();
    ASSERT_EQ (processor.melody.notes.size(), 1u);
    EXPECT_EQ (processor.melody.notes[0].start, 2000);
}

TEST_F (MelodyCapture, BarsCoverTheLastNoteAndAreAtLeastFour)
{
    // The note ends at 3000, inside the second bar of 1920 ticks. Finishing the capture raises the
    // count to four, while recomputeMelodyBars gives the plain two.
    playAtTicks ({ { 2000, on (60) }, { 3000, off (60) } });
    processor.finishMelodyCapture();
    EXPECT_EQ (processor.melody.bars, 4);
    processor.recomputeMelodyBars();
    EXPECT_EQ (processor.melody.bars, 2);

    processor.startMelodyCapture (480, 4);
    // 9000 / 1920 is about 4.7, so five bars are needed and the minimum no longer matters.
    playAtTicks ({ { 8000, on (60) }, { 9000, off (60) } });
    processor.finishMelodyCapture();
    EXPECT_EQ (processor.melody.bars, 5);

    processor.melody.notes.clear();
    processor.recomputeMelodyBars();
    EXPECT_EQ (processor.melody.bars, 0);
}

TEST_F (MelodyCapture, EmptyCaptureLeavesAnEmptyMelody)
{
    processor.finishMelodyCapture();
    processor.melody.notes.clear();
    // A resolution of 0 falls back to 480 ticks, which keeps later divisions by it valid.
    processor.startMelodyCapture (0, 3);
    EXPECT_EQ (processor.capturePpq.load(), 480);
    runBlocks (2);
    processor.finishMelodyCapture();
    EXPECT_TRUE (processor.melody.notes.empty());
    // The minimum of four bars does not apply to a melody without notes.
    EXPECT_EQ (processor.melody.bars, 0);
    EXPECT_EQ (processor.melody.beats, 3);
    EXPECT_EQ (processor.melody.root, -1);
}

TEST_F (MelodyCapture, RestartDiscardsWhatWasWaiting)
{
    // This leaves one event in the FIFO and moves the clock on by one block. Without a restart the
    // second note would start at 128 + 20 = 148.
    playAtTicks ({ { 10, on (60) } });
    processor.startMelodyCapture (480, 4);
    EXPECT_EQ (processor.captureFifo.getNumReady(), 0);
    playAtTicks ({ { 20, on (62) } });
    processor.finishMelodyCapture();
    ASSERT_EQ (processor.melody.notes.size(), 1u);
    EXPECT_EQ (processor.melody.notes[0].pitch, 62);
    EXPECT_EQ (processor.melody.notes[0].start, 20); // the clock restarted
}

TEST_F (MelodyCapture, FullFifoDropsTheRest)
{
    // An AbstractFifo keeps one slot empty to tell full from empty, so 8192 slots take 8191
    // events. That gives 4095 pairs and one slot left over.
    const int room = processor.captureFifo.getFreeSpace();
    ASSERT_GT (room, 8000);
    // Pairs fill all but one slot; one more note-on fills it.
    const int pairs = (room - 1) / 2;
    int sent = 0;
    while (sent < pairs)
    {
        juce::MidiBuffer in;
        for (int i = 0; i < 500 && sent < pairs; ++i, ++sent)
        {
            // The pitches run from 40 to 79, so 90 to 92 can be told apart from the filling. The
            // last pair of a block sits at offsets 1996 and 1998, well inside it.
            in.addEvent (on (40 + sent % 40), i * 4);
            in.addEvent (off (40 + sent % 40), i * 4 + 2);
        }
        runBlock (in);
    }
    juce::MidiBuffer last;
    last.addEvent (on (90), 0);
    last.addEvent (off (90), 100); // no room left
    last.addEvent (on (91), 200);
    runBlock (last);
    EXPECT_EQ (processor.captureFifo.getFreeSpace(), 0);
    juce::MidiBuffer later;
    // A later block must not get an event in either, because nothing has emptied the FIFO in
    // between.
    later.addEvent (on (92), 0);
    runBlock (later);

    processor.finishMelodyCapture();
    ASSERT_EQ ((int) processor.melody.notes.size(), pairs + 1);
    EXPECT_EQ (processor.melody.notes.back().pitch, 90);
    // Its note-off was dropped, so the note gets the one-beat length of a note that is still held.
    EXPECT_EQ (processor.melody.notes.back().length, 480);
    EXPECT_EQ (processor.captureFifo.getNumReady(), 0);
}

TEST_F (MelodyCapture, CapturedMelodyGetsItsKeyAndScale)
{
    // G major up and down, resting on G.
    const int pitches[] = { 67, 69, 71, 72, 74, 76, 78, 79, 78, 76, 74, 72, 71, 69, 67, 62, 67 };
    std::vector<std::pair<int, juce::MidiMessage>> events;
    int tick = 0;
    for (const int pitch : pitches)
    {
        events.push_back ({ tick, on (pitch) });
        events.push_back ({ tick + 400, off (pitch) });
        tick += 480;
    }
    // The last event is the final note-off; moving it lengthens that note from 400 to 1360 ticks
    // and keeps the events in order.
    events.back().first += 960; // the last note held longer
    playAtTicks (events);
    processor.finishMelodyCapture();
    // 7 is the pitch class of G. Pitch 78, an F sharp, is what separates this line from C major.
    EXPECT_EQ (processor.melody.root, 7);
    EXPECT_EQ (processor.melody.scale, 0);
}

TEST_F (MelodyCapture, OnlyTheTopNoteOfAChordTeachesTheStyle)
{
    // The learned style is shared by the whole program, so counts left by other tests have to be
    // cleared first.
    resetLearnedStyle();
    int learned = 0;
    processor.onStyleLearned = [&] { ++learned; };
    // G and C together (G first), then D and E: the top line is G D E.
    playAtTicks ({ { 0, on (67) }, { 0, on (60) }, { 480, on (62) }, { 960, on (64) } });
    processor.finishMelodyCapture();
    EXPECT_EQ (learned, 1);

    auto& style = learnedStyle();
    const std::lock_guard<std::mutex> lock (style.mutex);
    // The first index is the pitch class left, the second the interval plus 7, so that falls get
    // valid indexes too: 62 - 67 = -5 lands on 2.
    EXPECT_EQ (style.intervalCounts[7][-5 + 7], 1.0); // G down to D
    EXPECT_EQ (style.intervalCounts[0][2 + 7], 0.0);  // C never leads anywhere
    EXPECT_EQ (style.intervalCounts[2][2 + 7], 1.0);  // D up to E
    // Three notes in the top line make two steps.
    EXPECT_EQ (style.count, 2);
}

TEST_F (MelodyCapture, LearningOffTeachesNothing)
{
    resetLearnedStyle();
    processor.learn = false;
    int learned = 0;
    processor.onStyleLearned = [&] { ++learned; };
    playAtTicks ({ { 0, on (60) }, { 480, on (62) }, { 960, on (64) } });
    processor.finishMelodyCapture();
    EXPECT_EQ (learned, 0);
    EXPECT_EQ (learnedStyleCount(), 0);
}

TEST_F (MelodyCapture, ArmingOverAMelodyLeavesAnUndoStep)
{
    EXPECT_TRUE (processor.undoHistory.empty()); // the melody was empty
    processor.melody.notes.push_back ({});
    processor.startMelodyCapture (480, 4);
    ASSERT_EQ (processor.undoHistory.size(), 1u);
    EXPECT_EQ (processor.lastUndoDescription(), trString ("melodía base"));
    // The undo step holds the melody as it was before arming cleared the live one.
    EXPECT_EQ (processor.undoHistory.back().melody.notes.size(), 1u);
    EXPECT_TRUE (processor.melody.notes.empty());
}

TEST_F (MelodyCapture, BrokenHostValuesLeaveTheFreeClock)
{
    // Not-a-number for position and tempo, an infinite tempo and a tempo of 0. A comparison with
    // NaN is false, so a plain check for bpm <= 0 would let it through.
    for (const auto& [position, bpm] : { std::pair{ std::nan (""), 120.0 }, std::pair{ 4.0, std::nan ("") },
                                         std::pair{ 4.0, HUGE_VAL }, std::pair{ 4.0, 0.0 } })
    {
        processor.startMelodyCapture (480, 4);
        setHost (position, bpm, 3, 4);
        playAtTicks ({ { 100, on (60) } });
        processor.finishMelodyCapture();
        ASSERT_EQ (processor.melody.notes.size(), 1u);
        // A host position of 4.0 taken by mistake would give 1920 + 100 = 2020.
        EXPECT_EQ (processor.melody.notes[0].start, 100);
        EXPECT_FALSE (processor.hostTimingTaken.load());
    }
}
