/*
 * Checks the processor's undo history: which pushes add a snapshot and which merge into the last
 * one, how the history is kept within a count and a byte limit, and what an undo puts back. Time
 * comes from a clock that the tests set by hand, so the merge window is checked to the millisecond
 * without waiting. A push records the state as it stands at that moment, so the undo tests push
 * before they edit and expect to return to the pushed values.
 */
#include "TestSupport.h"

#include "processor/CantabelProcessor.h"

namespace
{
class UndoHistoryTest : public cantabel::test::MessageLoopTest
{
protected:
    UndoHistoryTest()
    {
        // The clock reads the member on each call, so a test moves time just by assigning to it.
        processor.undoClock = [this] { return now; };
    }

    CantabelProcessor processor;
    uint32_t now = 100000;
};

NoteList manyNotes (size_t count)
{
    // The contents of the notes do not matter to the callers; they only need a list of a known
    // length for the byte sums.
    return NoteList (count, Note{});
}
} // namespace

TEST_F (UndoHistoryTest, CoalescesTheSameLabelWithin900Ms)
{
    struct Case
    {
        const char* second;
        bool coalesce;
        uint32_t firstAt, secondAt;
        size_t expected;
    };
    // The window is half open: 899 ms after the first push still merges, 900 ms does not. In the
    // last row the unsigned difference 0x10 - 0xFFFFFF00 is 0x110, or 272 ms, yet two snapshots
    // are expected. Modular subtraction alone would therefore merge and fail this row.
    const Case cases[] = {
        { "tempo", true, 100000, 100500, 1 },     { "tempo", true, 100000, 101000, 2 },
        { "tempo", true, 100000, 100899, 1 },     { "tempo", true, 100000, 100900, 2 },
        { "tempo", false, 100000, 100500, 2 },    { "compás", true, 100000, 100500, 2 },
        { "tempo", true, 0xFFFFFF00u, 0x10u, 2 }, // the counter wrapped around
    };
    for (const auto& c : cases)
    {
        // A new processor per case, so that each one starts with an empty history and no earlier
        // label to merge with.
        CantabelProcessor p;
        uint32_t t = c.firstAt;
        p.undoClock = [&t] { return t; };
        // With nothing in the history there is nothing to merge into, so the first push must be
        // stored even when coalescing is asked for.
        EXPECT_TRUE (p.pushUndoSnapshot ("tempo", c.coalesce));
        t = c.secondAt;
        // The return value tells whether a snapshot was added, so it must be true exactly when two
        // are expected in the end.
        EXPECT_EQ (p.pushUndoSnapshot (juce::String::fromUTF8 (c.second), c.coalesce), c.expected == 2);
        EXPECT_EQ (p.undoHistory.size(), c.expected) << c.second << " " << c.firstAt << "->" << c.secondAt;
    }
}

TEST_F (UndoHistoryTest, AContinuousDragPushesAgainAfter900MsFromItsLastSnapshot)
{
    int pushed = 0;
    // Makes 21 pushes, one every 100 ms, as a slider held for two seconds would.
    for (uint32_t t = 0; t <= 2000; t += 100)
    {
        now = 100000 + t;
        pushed += processor.pushUndoSnapshot ("tempo", true) ? 1 : 0;
    }
    // Snapshots at 0, 900 and 1800 ms: the coalesced pushes do not move the clock.
    EXPECT_EQ (pushed, 3);
    // The stored time is that of the last snapshot kept, 100000 + 1800, and not that of the last
    // call at 102000. If merged pushes moved it, a long drag would never get a second snapshot.
    EXPECT_EQ (processor.lastUndoTime, 101800u);
}

TEST_F (UndoHistoryTest, KeepsTheNewest16)
{
    // Coalescing is off because the clock stands still here; the 17th push has to evict "paso 1".
    for (int i = 1; i <= 17; ++i)
        processor.pushUndoSnapshot ("paso " + juce::String (i), false);
    ASSERT_EQ (processor.undoHistory.size(), 16u);
    EXPECT_EQ (processor.undoHistory.front().description, "paso 2");
    EXPECT_EQ (processor.lastUndoDescription(), "paso 17");
    // The byte total is kept beside the history, so evicting a snapshot must also subtract its
    // size. Adding up the survivors shows whether the two still agree.
    int64_t sum = 0;
    for (const auto& s : processor.undoHistory)
        sum += s.sizeEstimate;
    EXPECT_EQ (processor.undoBytes, sum);
}

TEST_F (UndoHistoryTest, CountsBytesAndBoundsThemWhileMoreThanOneIsHeld)
{
    processor.melody.notes = manyNotes (10);
    processor.parts = { manyNotes (5), manyNotes (7) };
    processor.partControllers = { ControllerList (3), ControllerList (4) };
    processor.pushUndoSnapshot (juce::String::fromUTF8 ("pequeño"), false);
    // The 22 notes are the melody's 10 plus 5 and 7 in the parts, and the 7 events are 3 plus 4.
    // The label's text has no term in this sum, so it must not be counted in the estimate.
    const int64_t small =
        (int64_t) sizeof (UndoSnapshot) + 22 * (int64_t) sizeof (Note) + 7 * (int64_t) sizeof (ControllerEvent);
    EXPECT_EQ (processor.undoHistory.back().sizeEstimate, small);
    EXPECT_EQ (processor.undoBytes, small);

    // One snapshot above 24 MiB stays while it is alone.
    const size_t bigNotes = (size_t) (CantabelProcessor::maxUndoBytes / (int64_t) sizeof (Note)) + 1;
    // The division rounds down, so one note more than the quotient is enough to exceed the limit
    // by itself.
    processor.parts = { manyNotes (bigNotes) };
    processor.melody.notes.clear();
    processor.partControllers.clear();
    processor.pushUndoSnapshot ("grande", false);
    // Making room for the big snapshot drops the small one, but the newest is kept even though it
    // is over the limit.
    ASSERT_EQ (processor.undoHistory.size(), 1u);
    EXPECT_EQ (processor.lastUndoDescription(), "grande");
    EXPECT_GT (processor.undoBytes, CantabelProcessor::maxUndoBytes);

    // The next push drops it, however small the new one is.
    processor.parts.clear();
    processor.pushUndoSnapshot (juce::String::fromUTF8 ("después"), false);
    ASSERT_EQ (processor.undoHistory.size(), 1u);
    EXPECT_EQ (processor.lastUndoDescription(), juce::String::fromUTF8 ("después"));
    EXPECT_EQ (processor.undoBytes, (int64_t) sizeof (UndoSnapshot));

    // Three snapshots of 10 MiB do not fit: the oldest goes.
    processor.parts = { manyNotes ((size_t) (10 << 20) / sizeof (Note)) };
    // Each snapshot holds just about 10 MiB of notes, so two fit in 24 MiB and three do not.
    for (int i = 0; i < 3; ++i)
        processor.pushUndoSnapshot ("diez " + juce::String (i), false);
    // The small "después" goes first, which frees too little, so "diez 0" has to go as well.
    // Eviction must repeat until the total fits, not stop after one snapshot.
    ASSERT_EQ (processor.undoHistory.size(), 2u);
    EXPECT_EQ (processor.undoHistory.front().description, "diez 1");
    EXPECT_LE (processor.undoBytes, CantabelProcessor::maxUndoBytes);
}

// Fills the state with recognisable values, pushes, overwrites it and undoes. A field added to the
// snapshot needs a line in each of these steps, or a missing restore will not be noticed here.
TEST_F (UndoHistoryTest, UndoRestoresEveryField)
{
    auto& p = processor;
    int notified = 0;
    p.onStateChanged = [&notified] { ++notified; };

    p.melody.notes = { { 64, 0, 240, 80, 16, 2 }, { 65, 240, 240 } };
    p.melody.themes = { { { 70, 0, 480 } } };
    p.melody.ppq = 960;
    p.melody.beats = 3;
    p.melody.bars = 7;
    p.melody.scale = 5;
    p.melody.root = 9;
    p.melody.timeNum = 3;
    p.melody.timeDen = 8;
    p.melody.bpm = 93.5;
    p.formEdit.name = "editada";
    p.formEdit.sections = { Section{} };
    p.formEditActive = true;
    p.style = 11;
    p.structure = 2;
    p.tempo = 77;
    p.key = 5;
    p.melodiaCompleta = true;
    p.duracionFija = 180;
    p.textureTarget = 2;
    p.autoInstruments = false;
    p.useImported = false;
    p.learn = false;
    p.fullOrchestra = false;
    p.midiInputTrack = 12;
    p.parts.assign (45, NoteList{});
    p.parts[3] = { { 50, 0, 960, 70, 3, 1 } };
    p.partControllers.assign (45, ControllerList{});
    p.partControllers[3] = { { 0, 11, 90, 3 } };
    p.chords = { Chord{}, Chord{} };
    p.chords[1].root = 7;
    p.formPlan.name = "sonata";
    p.formPlan.seed = 1234;
    p.timeline.totalBars = 33;
    p.timeline.sectionTimes = { SectionTime{} };
    p.report = "informe";
    p.bounce.bounceLead = 25;
    p.bounce.bounceSplit = true;
    p.percussionMap.notes[0][0] = 40;
    p.activeVariation = 1;
    p.importedParts = { ImportedPart{ { { 40, 0, 480 } }, "antes", true } };
    p.sampler.setPartProgram (4, 3); // taken only when a bank is loaded
    p.sampler.setPartLayer (4, 9, 0.25f);
    p.sampler.setPartArticulation (4, 3);
    p.sampler.setPartGain (4, 1.5f);

    // These are copies, not references, since the overwriting below would otherwise change the
    // expected values too.
    const Melody melody = p.melody;
    const FormPlan formEdit = p.formEdit;
    const auto parts = p.parts;
    const auto controllers = p.partControllers;
    const auto chords = p.chords;
    const FormPlan formPlan = p.formPlan;
    const SectionTimeline timeline = p.timeline;
    const BounceSettings bounce = p.bounce;
    const PercussionMap percussion = p.percussionMap;
    const auto imported = p.importedParts;
    // Read back instead of assuming 3, because without a loaded bank the program set above is not
    // taken.
    const int preset4 = p.sampler.partProgram (4);

    ASSERT_TRUE (p.pushUndoSnapshot (juce::String::fromUTF8 ("generación"), false));

    // The new values differ from the pushed ones, so a field that the undo skips shows up as a
    // failed comparison.
    p.melody = Melody{};
    p.formEdit = FormPlan{};
    p.formEditActive = false;
    p.style = 0;
    p.structure = 0;
    p.tempo = 112;
    p.key = 0;
    p.melodiaCompleta = false;
    p.duracionFija = 0;
    p.textureTarget = -1;
    p.autoInstruments = true;
    p.useImported = true;
    p.learn = true;
    p.fullOrchestra = true;
    p.midiInputTrack = 0;
    p.parts.clear();
    p.partControllers.clear();
    p.chords.clear();
    p.formPlan = FormPlan{};
    p.timeline = SectionTimeline{};
    p.report.clear();
    p.bounce = BounceSettings{};
    p.percussionMap = PercussionMap{};
    p.activeVariation = -1;
    p.sampler.setPartProgram (4, 0);
    p.sampler.setPartLayer (4, -1, 0.0f);
    p.sampler.setPartArticulation (4, 0);
    p.sampler.setPartGain (4, 1.0f);
    // Both flags are raised only after the push, and the undo has to leave them lowered.
    p.abAvailable = true;
    p.abShowingPrevious = true;
    p.importedParts = { ImportedPart{ { Note{} }, "pista", false } };
    // Not part of a snapshot: stays as it is.
    p.playbackNotes = { { 72, 0, 480 } };

    ASSERT_TRUE (p.undoLastSnapshot());

    EXPECT_EQ (p.melody, melody);
    EXPECT_EQ (p.formEdit, formEdit);
    EXPECT_TRUE (p.formEditActive);
    EXPECT_EQ (p.style, 11);
    EXPECT_EQ (p.structure, 2);
    EXPECT_EQ (p.tempo, 77);
    EXPECT_EQ (p.key, 5);
    EXPECT_TRUE (p.melodiaCompleta);
    EXPECT_EQ (p.duracionFija, 180);
    EXPECT_EQ (p.textureTarget, 2);
    EXPECT_FALSE (p.autoInstruments);
    EXPECT_FALSE (p.useImported);
    EXPECT_FALSE (p.learn);
    EXPECT_FALSE (p.fullOrchestra);
    EXPECT_EQ (p.midiInputTrack.load(), 12);
    EXPECT_EQ (p.parts, parts);
    EXPECT_EQ (p.partControllers, controllers);
    EXPECT_EQ (p.chords, chords);
    EXPECT_EQ (p.formPlan, formPlan);
    EXPECT_EQ (p.timeline, timeline);
    EXPECT_EQ (p.report, "informe");
    EXPECT_TRUE (p.bounce == bounce);
    EXPECT_EQ (p.percussionMap, percussion);
    EXPECT_EQ (p.activeVariation, 1);
    EXPECT_EQ (p.sampler.partProgram (4), preset4);
    EXPECT_EQ (p.sampler.partLayerProgram (4), 9);
    EXPECT_FLOAT_EQ (p.sampler.partLayerMix (4), 0.25f);
    EXPECT_EQ (p.sampler.partArticulation (4), 3);
    EXPECT_FLOAT_EQ (p.sampler.partGain (4), 1.5f);
    EXPECT_FALSE (p.abAvailable);
    EXPECT_FALSE (p.abShowingPrevious);
    EXPECT_EQ (p.importedParts, imported);
    EXPECT_EQ (p.playbackNotes.size(), 1u);

    // One callback for the whole undo, however many fields change, and none for the push.
    EXPECT_EQ (notified, 1);
    EXPECT_TRUE (p.undoHistory.empty());
    EXPECT_EQ (p.undoBytes, 0);
    EXPECT_EQ (p.lastUndoDescription(), "");
}

TEST_F (UndoHistoryTest, UndoStepsBackOneSnapshotAtATime)
{
    int notified = 0;
    processor.onStateChanged = [&notified] { ++notified; };
    // An undo with an empty history reports false and must not notify.
    EXPECT_FALSE (processor.undo());
    EXPECT_EQ (notified, 0);

    processor.tempo = 90;
    // The snapshot holds 90, the tempo before the edit to 100. The second push likewise holds 100,
    // before the edit to 110.
    processor.pushUndoSnapshot ("tempo", true);
    processor.tempo = 100;
    now += 2000;
    processor.pushUndoSnapshot (juce::String::fromUTF8 ("compás"), true);
    processor.tempo = 110;

    EXPECT_EQ (processor.lastUndoDescription(), juce::String::fromUTF8 ("compás"));
    // Returns to the newest snapshot, 100, and removes it, which makes "tempo" the next
    // description.
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.tempo, 100);
    EXPECT_EQ (processor.lastUndoDescription(), "tempo");
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.tempo, 90);
    EXPECT_EQ (processor.lastUndoDescription(), "");
    EXPECT_FALSE (processor.undo());
    // Two of the four undo calls found a snapshot, and only those two notified.
    EXPECT_EQ (notified, 2);
}

TEST_F (UndoHistoryTest, AnEditRightAfterAnUndoGetsItsOwnSnapshot)
{
    processor.tempo = 90;
    processor.pushUndoSnapshot ("tempo", true);
    processor.tempo = 95;
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.tempo, 90);

    // Same label within 900 ms: the snapshot it would merge into is gone.
    now += 200;
    // If the label and time left by the undone push were still used for merging, nothing would be
    // stored and the undo below would have no snapshot to return to.
    EXPECT_TRUE (processor.pushUndoSnapshot ("tempo", true));
    processor.tempo = 97;
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.tempo, 90);
}
