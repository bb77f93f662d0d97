/*
 * Checks the helpers that edit one part inside a tick window, and the questions asked of a melody
 * over such a window. Windows are half-open: a note that starts on the end tick lies outside. The
 * doubling test goes through a RefinementState, which works on the PartWriterState it was built
 * from, so its results are read back from that state.
 */
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementFixtures.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

TEST (RefinementNoteEdits, ClearAndReplaceAWindow)
{
    std::vector<NoteList> parts (3);
    parts[1] = { noteOf (60, 0, 1200, 1), noteOf (62, 960, 480, 1), noteOf (64, 1800, 480, 1) };
    auto cleared = parts;
    // The note at 0 reaches into the window and is cut from 1200 to 960 ticks. The other two start
    // inside and go, even the one that would sound until 2280.
    clearPartWindow (cleared, 1, 960, 1920);
    EXPECT_EQ (spansOf (cleared[1]), (std::vector<std::pair<int, int>>{ { 0, 960 } }));

    parts[1].push_back (noteOf (65, 1920, 480, 1));
    // The new notes arrive out of order and must end up sorted by start among the kept ones.
    replacePartWindow (parts, 1, 960, 1920, { noteOf (70, 1440, 240, 1), noteOf (71, 960, 240, 1) });
    EXPECT_EQ (pitchesOf (parts[1]), (std::vector<int>{ 60, 71, 70, 65 }));
    EXPECT_EQ (parts[1][0].length, 960);

    clearPartWindow (parts, 7, 0, 100); // no such part: nothing happens
    clearPartWindow (parts, -1, 0, 100);
}

TEST (RefinementNoteEdits, DoubleMelodyClearsDropsVelocityAndClipsToTheWindow)
{
    PartWriterState s = refinementState (4, planOf ({ { 4, 1 } }));
    addNote (s, melodyGuidePart, 72, 0, 480, 34);
    addNote (s, melodyGuidePart, 74, 480, 960, 90);
    addNote (s, melodyGuidePart, 76, 1920, 480, 90);
    addNote (s, 12, 50, 240, 480);
    RefinementState r (s);
    // The old note of part 12 at 240 is cleared first. The melody note at 480 would sound until
    // 1440, so 720 ticks of it remain.
    doubleMelody (r.doubling, 12, 0, 1200, -12, 55, 88, 6, true);
    ASSERT_EQ (s.parts[12].size(), 2u);
    EXPECT_EQ (pitchesOf (s.parts[12]), (std::vector<int>{ 60, 62 }));
    EXPECT_EQ (s.parts[12][0].velocity, 30); // 34 - 6 is held at 30
    EXPECT_EQ (s.parts[12][1].length, 720);  // cut at the window's end
    EXPECT_EQ (s.parts[12][1].part, 12);

    // A window without melody notes still empties the part there.
    addNote (s, 13, 60, 2400, 480);
    doubleMelody (r.doubling, 13, 2400, 3000, 0, 55, 88, 0, false);
    EXPECT_TRUE (s.parts[13].empty());
}

TEST (RefinementNoteEdits, MelodyTestsOverAWindow)
{
    NoteList melody{ noteOf (60, 0, 480), noteOf (70, 480, 480), noteOf (72, 960, 480), noteOf (74, 1440, 480),
                     noteOf (90, 1920, 480) };
    EXPECT_TRUE (melodyWithinRange (melody, 0, 1920, 60, 74));
    EXPECT_FALSE (melodyWithinRange (melody, 0, 2400, 60, 74));
    EXPECT_FALSE (melodyWithinRange (melody, 3000, 4000, 0, 127));   // no note
    EXPECT_TRUE (melodyMostlyWithinRange (melody, 0, 2400, 60, 74)); // 4 of 5 is 80 %
    // A floor of 61 also shuts out the 60, which leaves 3 of 5, or 60 %.
    EXPECT_FALSE (melodyMostlyWithinRange (melody, 0, 2400, 61, 74));
    EXPECT_TRUE (partIsSilentIn (melody, 2400, 3000));
    EXPECT_FALSE (partIsSilentIn (melody, 2399, 3000));
    EXPECT_EQ (melodyPitchAt (melody, 500), 70);
    EXPECT_EQ (melodyPitchAt (melody, 2400), -1);
    // A distance equal to the limit is enough: 67 is 3 away from 64, but 66 is only 2.
    EXPECT_TRUE (farFromAll ({ 60, 67 }, 64, 3));
    EXPECT_FALSE (farFromAll ({ 60, 66 }, 64, 3));
    EXPECT_TRUE (sharesMelodyPitchClass (melody, noteOf (48, 100, 10, 3)));
}
