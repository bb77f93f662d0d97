/*
 * Checks the cleanup functions on small inputs whose results can be worked out by hand. Four of
 * them change the lists they are given, while the phrase copy and the pattern tiling return new
 * ones. Tests that need bars build a plan of one section and derive the bar map from it at 480
 * ticks a quarter in 4/4, so a bar is 1920 ticks.
 */
#include "orchestration/passes/PartCleanup.h"
#include "form/BarMap.h"

#include <gtest/gtest.h>

namespace
{
FormPlan plainPlan (int bars, int level = 1)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", bars, level, 0) };
    return plan;
}
} // namespace

TEST (SmoothControllerRamps, JumpBecomesRamp)
{
    // The rise of 40 over 480 ticks becomes 20 steps of 2, each 24 ticks apart, which with the
    // first event makes 21.
    ControllerList events{ { 0, 11, 40, 3 }, { 480, 11, 80, 3 } };
    smoothControllerRamps (events, 480);
    ASSERT_EQ (events.size(), 21u);
    for (size_t k = 1; k < events.size(); ++k)
    {
        EXPECT_EQ (events[k].tick - events[k - 1].tick, 24);
        EXPECT_EQ (events[k].value - events[k - 1].value, 2);
        EXPECT_EQ (events[k].part, 3);
    }
    // A step of 2 is already as fine as the ramp's own steps, so nothing is inserted.
    ControllerList small{ { 0, 11, 40, 3 }, { 480, 11, 42, 3 } };
    smoothControllerRamps (small, 480);
    EXPECT_EQ (small.size(), 2u);
    // The gap is one tick longer than eight quarters, so the jump stays a jump.
    ControllerList far{ { 0, 1, 40, 3 }, { 8 * 480 + 1, 1, 90, 3 } };
    smoothControllerRamps (far, 480);
    EXPECT_EQ (far.size(), 2u);
    // The middle event repeats the value before it and shares its tick with the one after it, so
    // three events come out as two.
    ControllerList repeats{ { 0, 1, 40, 3 }, { 10, 1, 40, 3 }, { 10, 1, 41, 3 } };
    smoothControllerRamps (repeats, 480);
    EXPECT_EQ (repeats.size(), 2u);
}

TEST (FoldPartsIntoRange, NarrowRangeDropsWhatCannotFit)
{
    std::vector<NoteList> parts (45);
    // Pitches 40 to 79 all sound at once. Folding moves by octaves, so a pitch fits only if its
    // class lies in 60 to 65: 40-41, 48-53, 60-65 and 72-77, which makes 20.
    for (int p = 40; p < 80; ++p)
        parts[11].push_back (Note{ p, 0, 480, 90, 11, 0 });
    parts[24].push_back (Note{ 10, 0, 480, 90, 24, 0 });
    std::vector<std::pair<int32_t, int32_t>> ranges (45, { -1, -1 });
    ranges[11] = { 65, 60 }; // reversed sides are ordered
    ranges[24] = { 60, 65 }; // percussion is never folded
    const int changed = foldPartsIntoRange (parts, ranges);
    for (const auto& n : parts[11])
    {
        EXPECT_GE (n.pitch, 60);
        EXPECT_LE (n.pitch, 65);
    }
    // Pitch classes 0, 1, 2, 3, 4, 5 survive (6 of every 12).
    EXPECT_EQ (parts[11].size(), 20u);
    // The count covers moved and dropped notes alike: 14 are moved by octaves and 20 are dropped.
    EXPECT_EQ (changed, 40 - 6); // all but the six already inside
    EXPECT_EQ (parts[24][0].pitch, 10);
}

TEST (ApplySectionDynamics, BrassReentriesAndFinalChord)
{
    const auto plan = plainPlan (12);
    const auto map = buildBarMap (plan, 480, 4, 4);
    std::vector<NoteList> parts (45);
    // Horns play bars 0..2 without rests, then re-enter at bar 8.
    for (int b = 0; b < 3; ++b)
        parts[4].push_back (Note{ 60, b * 1920, 1920, 80, 4, 0 });
    // Bars 3 to 7 are silent, which makes the note in bar 8 a re-entry. Bars 8 and 9 are softened
    // and bar 10 is not.
    parts[4].push_back (Note{ 60, 8 * 1920, 960, 80, 4, 0 });
    parts[4].push_back (Note{ 62, 9 * 1920, 960, 80, 4, 0 });
    parts[4].push_back (Note{ 64, 10 * 1920, 960, 80, 4, 0 });
    parts[11].push_back (Note{ 60, 11 * 1920, 960, 80, 11, 0 });
    parts[16].push_back (Note{ 60, 11 * 1920, 960, 80, 16, 0 });
    applySectionDynamics (parts, plan, map);
    EXPECT_EQ (parts[4][0].velocity, 80) << "a first note in bar 0 is no re-entry";
    EXPECT_EQ (parts[4][3].velocity, 52);
    EXPECT_EQ (parts[4][4].velocity, 52);
    EXPECT_EQ (parts[4][5].velocity, 80) << "outside the two-bar window";
    // Bar 11 is the last of the 12. Part 11 is softened there, while part 16 keeps its velocity on
    // the same tick.
    EXPECT_EQ (parts[11][0].velocity, 55);
    EXPECT_EQ (parts[16][0].velocity, 80);
}

TEST (RepairAugmentedSeconds, ViolaLineInAMinor)
{
    FormPlan plan = plainPlan (4);
    const auto map = buildBarMap (plan, 480, 4, 4);
    Chord a = initChord();
    a.root = 2; // D minor under the F
    a.minor = true;
    a.length = 960;
    Chord e = initChord();
    e.root = 4; // E major under the G sharp
    e.start = 960;
    e.length = 960;
    const ChordList chords{ a, e };
    const auto violaParts = [] (bool guideToo)
    {
        std::vector<NoteList> parts (45);
        // F to G sharp is three semitones, the step under test. The repair may change only the
        // second note.
        parts[13] = { Note{ 65, 0, 960, 90, 13, 0 }, Note{ 68, 960, 960, 90, 13, 0 } };
        // Part 16 makes the same step an octave higher. With it present the viola line is left as
        // it is.
        if (guideToo)
            parts[16] = { Note{ 77, 0, 960, 90, 16, 0 }, Note{ 80, 960, 960, 90, 16, 0 } };
        return parts;
    };
    auto parts = violaParts (false);
    repairAugmentedSeconds (parts, chords, plan, map, 9, 1);
    EXPECT_EQ (parts[13][1].pitch, 64) << "F then E, a chord tone of E major next to F";
    auto guided = violaParts (true);
    repairAugmentedSeconds (guided, chords, plan, map, 9, 1);
    EXPECT_EQ (guided[13][1].pitch, 68);
    auto film = violaParts (false);
    // Only the last argument differs from the first call, and with 4 the step stays.
    repairAugmentedSeconds (film, chords, plan, map, 9, 4);
    EXPECT_EQ (film[13][1].pitch, 68);
}

TEST (CopyPhrasesIntoRange, WholePhrasesMoveTogether)
{
    FormPlan plan = plainPlan (8);
    const auto map = buildBarMap (plan, 480, 4, 4);
    // The silence from 960 to 4000 splits the notes into two phrases, each shifted as a whole. The
    // note at 20000 lies outside the window and is not copied.
    NoteList source{ Note{ 84, 0, 480, 90, 0, 0 }, Note{ 76, 480, 480, 90, 0, 0 }, Note{ 60, 4000, 480, 90, 0, 0 },
                     Note{ 62, 4480, 480, 90, 0, 0 }, Note{ 99, 20000, 480, 90, 0, 0 } };
    const auto out = copyPhrasesIntoRange (source, 0, 10000, 0, 60, 80, false, map, 960);
    ASSERT_EQ (out.size(), 4u);
    EXPECT_EQ (out[0].pitch, 72); // down an octave: both fit
    EXPECT_EQ (out[1].pitch, 64);
    EXPECT_EQ (out[2].pitch, 60); // the second phrase stays
    EXPECT_EQ (out[3].pitch, 62);
    // No single octave shift fits both notes into 60 to 70: up 12 gives 62 and 102, down 24 gives
    // 26 and 66. One of the two is therefore lost.
    const auto dropped = copyPhrasesIntoRange ({ Note{ 50, 0, 480, 90, 0, 0 }, Note{ 90, 480, 480, 90, 0, 0 } }, 0,
                                               1000, 0, 60, 70, true, map, 960);
    EXPECT_EQ (dropped.size(), 1u);
}

TEST (TilePatternToFourBars, RepeatsAndCuts)
{
    Melody waltz;
    waltz.timeNum = 3;
    waltz.bars = 1;
    waltz.notes = { Note{ 60, 0, 1440, 90, 0, 0 } };
    const auto four = tilePatternToFourBars (waltz);
    ASSERT_EQ (four.notes.size(), 4u);
    EXPECT_EQ (four.notes[3].start, 3 * 1440);
    EXPECT_EQ (four.bars, 4);
    // The second copy starts at 5760 and the fourth bar ends at 7680. Its first note fits, but its
    // second would start at 10560 and is left out, so three notes remain.
    Melody three;
    three.bars = 3;
    three.notes = { Note{ 60, 0, 480, 90, 0, 0 }, Note{ 62, 1920 * 2 + 960, 1920, 90, 0, 0 } };
    const auto tiled = tilePatternToFourBars (three);
    ASSERT_EQ (tiled.notes.size(), 3u);
    EXPECT_EQ (tiled.notes[2].start, 3 * 1920);
}
