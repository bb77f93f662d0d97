#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/passes/RefinementPasses.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
constexpr int bar = 1920;

std::vector<std::pair<int, int>> onsetsAndPitches (const NoteList& notes)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : notes)
        out.emplace_back (n.start, n.pitch);
    return out;
}
} // namespace

TEST (RegisterRepairs, TromboneFifthsAndTrumpetSupportInLoudSpans)
{
    PartWriterState s = refinementState (6, planOf ({ { 2, 2 }, { 1, 1 } }));
    s.chords = { chordOf (0, 0, 3 * bar) };
    addNote (s, 6, 55, 0, 960);   // G3 alone: D4 above it
    addNote (s, 6, 48, 960, 960); // a chord on one onset: no fifths
    addNote (s, 6, 55, 960, 960);
    addNote (s, 6, 55, 2 * bar, 960); // the last bar is the final chord's
    addNote (s, 5, 72, 0, 960);       // doubles the melody's C5: G4 under it
    addNote (s, melodyGuidePart, 72, 0, 960);
    RefinementState r = withSpans (s);
    writeTromboneFifthsAndTrumpetSupport (r);
    EXPECT_EQ (onsetsAndPitches (s.parts[6]),
               (std::vector<std::pair<int, int>>{ { 0, 55 }, { 0, 62 }, { 960, 48 }, { 960, 55 }, { 2 * bar, 55 } }));
    EXPECT_EQ (onsetsAndPitches (s.parts[5]), (std::vector<std::pair<int, int>>{ { 0, 72 }, { 0, 67 } }));
    EXPECT_EQ (s.parts[5][1].velocity, 84);
}

TEST (RegisterRepairs, BassReinforcementByLevel)
{
    struct Case
    {
        int level;
        int bass;
        int part;  // where the doubling goes
        int pitch; // -1: none
    };
    const Case cases[] = {
        { 0, 36, 13, 48 }, // C2 in a quiet section: violas C3
        { 1, 36, 3, 48 },  // in a normal one: bassoons C3
        { 1, 33, 3, 45 },  // A1: A2
        { 0, 33, 13, 57 }, // A1 quiet: A3, since 45 is below 48
        { 1, 52, 3, -1 },  // 64 lies above the bassoons' 62
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("level " + std::to_string (c.level) + " bass " + std::to_string (c.bass));
        PartWriterState s = refinementState (3, planOf ({ { 4, c.level }, { 1, 1 } }));
        addNote (s, 15, c.bass, 0, bar, 80);
        addNote (s, 13, 62, 0, 480); // overlapped by a new viola note: it goes
        RefinementState r = withSpans (s);
        reinforceBass (r);
        ASSERT_EQ (s.parts[15].size(), 1u);
        const NoteList& doubled = s.parts[(size_t) c.part];
        if (c.pitch < 0)
        {
            EXPECT_TRUE (doubled.empty());
            continue;
        }
        ASSERT_EQ (doubled.size(), 1u);
        EXPECT_EQ (doubled[0].pitch, c.pitch);
        EXPECT_EQ (doubled[0].velocity, 70);
        EXPECT_EQ (doubled[0].part, c.part);
    }
}

TEST (RegisterRepairs, MelodyClashesMoveDownOrGiveWay)
{
    struct Case
    {
        const char* what;
        Style style;
        int part;
        int pitch;
        std::vector<std::pair<int, int>> melody; // pitch, length from 0
        int expected;                            // -1: deleted
    };
    const Case cases[] = {
        { "a major second above", 4, 12, 74, { { 72, 960 } }, 62 },
        { "a minor ninth above: two octaves down", 4, 12, 85, { { 72, 960 } }, 61 },
        { "an octave above never clashes", 4, 12, 84, { { 72, 960 } }, 84 },
        { "overlap shorter than an eighth", 4, 12, 74, { { 50, 760 }, { 72, 200 } }, 74 },
        { "flute clashing down to 62 takes a chord tone", 4, 0, 74, { { 72, 480 }, { 51, 480 } }, 72 },
        { "the same flute in style 0 is deleted", 0, 0, 74, { { 72, 480 }, { 51, 480 } }, -1 },
        { "a viola with no free octave is deleted", 4, 13, 62, { { 61, 480 }, { 49, 480 } }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PartWriterState s = refinementState (c.style, planOf ({ { 2, 1 } }));
        s.chords = { chordOf (0, 0, 2 * bar) };
        int t = 0;
        for (auto [pitch, length] : c.melody)
        {
            addNote (s, melodyGuidePart, pitch, t, length);
            t += length;
        }
        addNote (s, c.part, c.pitch, 0, 960);
        RefinementState r = withSpans (s);
        repairMelodyClashesAndTuba (r);
        const NoteList& notes = s.parts[(size_t) c.part];
        if (c.expected < 0)
            EXPECT_TRUE (notes.empty());
        else
        {
            ASSERT_EQ (notes.size(), 1u);
            EXPECT_EQ (notes[0].pitch, c.expected);
        }
    }
}

TEST (RegisterRepairs, ClashWithNoRescueLengthensTheNoteBefore)
{
    PartWriterState s = refinementState (4, planOf ({ { 2, 1 } }));
    addNote (s, melodyGuidePart, 61, 960, 480);
    addNote (s, melodyGuidePart, 49, 1440, 480);
    addNote (s, 0, 73, 0, 960);   // ends on the clashing note's start and rubs against nothing
    addNote (s, 0, 74, 960, 960); // no chord there: no chord tone to move to
    RefinementState r = withSpans (s);
    repairMelodyClashesAndTuba (r);
    EXPECT_EQ (spansOf (s.parts[0]), (std::vector<std::pair<int, int>>{ { 0, 1920 } }));
}

TEST (RegisterRepairs, TubaFollowsTheDoubleBassesAnOctaveBelow)
{
    PartWriterState s = refinementState (2, planOf ({ { 2, 1 } }));
    addNote (s, 15, 40, 0, 480);
    addNote (s, 7, 28, 0, 480); // E1 under E2: stays
    addNote (s, 15, 40, 480, 480);
    addNote (s, 7, 40, 480, 480); // E2 over E2: down to E1
    addNote (s, 7, 43, 960, 480); // no partner: deleted
    addNote (s, 15, 33, 1440, 480);
    addNote (s, 7, 33, 1440, 480); // 21 is below the tuba: deleted
    RefinementState r = withSpans (s);
    repairMelodyClashesAndTuba (r);
    EXPECT_EQ (onsetsAndPitches (s.parts[7]), (std::vector<std::pair<int, int>>{ { 0, 28 }, { 480, 28 } }));

    // The marching band has no double basses: its tuba keeps its line.
    PartWriterState band = refinementState (22, planOf ({ { 2, 1 } }));
    addNote (band, 15, 40, 0, 480);
    addNote (band, 7, 43, 0, 480);
    addNote (band, 7, 36, 480, 480);
    RefinementState b = withSpans (band);
    repairMelodyClashesAndTuba (b);
    EXPECT_EQ (pitchesOf (band.parts[7]), (std::vector<int>{ 43, 36 }));
}

TEST (RegisterRepairs, FlutesAboveOboesHornsAndBrass)
{
    PartWriterState s = refinementState (1, planOf ({ { 2, 2 }, { 1, 0 } }));
    s.chords = { chordOf (9, true, 0, 3 * bar) };
    addNote (s, 0, 64, 0, 480);
    addNote (s, 1, 70, 0, 480);
    addNote (s, 0, 60, 480, 480); // the melody's class: stays below
    addNote (s, 1, 70, 480, 480);
    addNote (s, melodyGuidePart, 72, 480, 480);
    RefinementState r = withSpans (s);
    keepFlutesAboveOboes (r);
    EXPECT_EQ (pitchesOf (s.parts[0]), (std::vector<int>{ 70, 60 }));
    EXPECT_EQ (pitchesOf (s.parts[1]), (std::vector<int>{ 64, 70 }));

    addNote (s, 4, 70, 0, 960, 60);
    addNote (s, 5, 67, 0, 960, 100);
    addNote (s, 6, 55, bar * 2, 960, 100); // a quiet bar: untouched
    keepBrassUnderHorns (r);
    EXPECT_EQ (s.parts[5][0].velocity, 54);
    EXPECT_EQ (s.parts[6][0].velocity, 100);

    addNote (s, 15, 33, 2 * bar, 480);
    addNote (s, 15, 33, 0, 480); // a loud bar: stays
    liftDoubleBassUnderMinor (r);
    EXPECT_EQ (pitchesOf (s.parts[15]), (std::vector<int>{ 45, 33 }));
}

TEST (RegisterRepairs, HarpChordSizeAndCeilings)
{
    PartWriterState s = refinementState (1, planOf ({ { 2, 1 } }));
    for (int p = 68; p >= 50; p -= 2)
        addNote (s, 9, p, 0, 960);
    addNote (s, 9, 100, 960, 960);
    addNote (s, 19, 103, 0, 480);
    RefinementState r = withSpans (s);
    limitHarpAndPiccolo (r);
    // Ten notes on one onset lose the 5th and 6th lowest (58 and 60).
    EXPECT_EQ (pitchesOf (s.parts[9]), (std::vector<int>{ 68, 66, 64, 62, 56, 54, 52, 50, 88 }));
    EXPECT_EQ (s.parts[9].back().length, 240);
    EXPECT_EQ (pitchesOf (s.parts[19]), (std::vector<int>{ 91 }));
}

TEST (RegisterRepairs, HornsLeaveTheirWeakRegistersToOtherParts)
{
    PartWriterState s = refinementState (4, planOf ({ { 2, 2 }, { 2, 1 } }));
    addNote (s, 4, 76, 0, 960, 80);       // high in a loud bar: horns 3-4 take a copy
    addNote (s, 4, 76, 2 * bar, 960, 80); // high in a normal bar: left alone
    addNote (s, 4, 77, 960, 960, 80);     // already doubled at its pitch by the trumpets
    addNote (s, 5, 77, 960, 960, 80);
    addNote (s, 44, 45, 0, 960, 70);       // low, the bassoons free: they take a copy
    addNote (s, 44, 46, 2 * bar, 960, 70); // low, the bassoons busy: up an octave
    addNote (s, 3, 60, 2 * bar, 480, 70);
    RefinementState r = withSpans (s);
    repairHornRegister (r);
    EXPECT_EQ (onsetsAndPitches (s.parts[4]),
               (std::vector<std::pair<int, int>>{ { 0, 76 }, { 960, 77 }, { 2 * bar, 76 } }));
    EXPECT_EQ (onsetsAndPitches (s.parts[44]),
               (std::vector<std::pair<int, int>>{ { 0, 45 }, { 0, 76 }, { 2 * bar, 58 } }));
    EXPECT_EQ (onsetsAndPitches (s.parts[3]), (std::vector<std::pair<int, int>>{ { 0, 45 }, { 2 * bar, 60 } }));
    EXPECT_EQ (s.parts[44][1].velocity, 74);
    EXPECT_EQ (s.parts[3][0].velocity, 64);
}
