#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/passes/RefinementPasses.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
// Quarter notes from the tick on, one per listed pitch.
void addMelody (PartWriterState& s, int from, std::initializer_list<int> pitches, int length = 480)
{
    int t = from;
    for (int p : pitches)
    {
        addNote (s, melodyGuidePart, p, t, length);
        t += length;
    }
}

void fillBars (PartWriterState& s, int part, int pitch, int bars)
{
    for (int b = 0; b < bars; ++b)
        addNote (s, part, pitch, b * 1920, 1920);
}

bool hasNoteStartingIn (const NoteList& notes, int from, int to)
{
    return !notesStartingIn (notes, from, to).empty();
}
} // namespace

TEST (MelodyDoublings, HornChoraleOverD5OnG)
{
    PartWriterState s = refinementState (8, planOf ({ { 4, 2 } }));
    s.chords = { chordOf (7, 0, 7680) };
    addNote (s, melodyGuidePart, 74, 0, 480);
    addNote (s, 4, 60, 0, 1920); // the horns' own notes give way
    RefinementState r = withSpans (s);
    writeHornChorale (r, 0, 5760);
    EXPECT_EQ (pitchesOf (s.parts[4]), (std::vector<int>{ 62, 55 }));
    EXPECT_EQ (pitchesOf (s.parts[44]), (std::vector<int>{ 47, 50 }));
    EXPECT_EQ (s.parts[4][0].velocity, 88);
    EXPECT_EQ (s.parts[44][0].velocity, 82);
}

TEST (MelodyDoublings, ClassicalHandOverToCellosAndViolinsII)
{
    // Over many melodies: A goes to the cellos; B to violins II or stays
    // with violins I, one of the two; C to the violas unless B already left
    // violins I; the loud span keeps violins I. Each way turns up.
    const FormPlan plan = planOf ({ { 4, 0 }, { 4, 1 }, { 4, 1 }, { 2, 2 } });
    int secondViolins = 0, firstViolins = 0, noViolas = 0;
    for (int k = 0; k < 36; ++k)
    {
        PartWriterState s = refinementState (1, plan);
        addMelody (s, 0, { 50, 55, 60, 62, 64, 65, 67, 65 + k % 6 }, 960);
        addMelody (s, 7680, { 72, 74, 76, 77, 79, 77, 76, 74 - (k / 6) % 3 }, 960);
        addMelody (s, 15360, { 60, 62, 64, k < 18 ? 65 : 64, 67, 69, 71, 72 }, 960);
        fillBars (s, 11, 72, 14);
        RefinementState r = withSpans (s);
        handMelodyToLowerStrings (r);

        EXPECT_EQ (notesStartingIn (s.parts[14], 0, 7680).size(), 8u) << k; // A: the cellos, at pitch
        EXPECT_EQ (s.parts[14][0].pitch, 50) << k;
        EXPECT_FALSE (hasNoteStartingIn (s.parts[11], 0, 7680)) << k;
        const bool second = hasNoteStartingIn (s.parts[12], 7680, 15360);
        EXPECT_NE (hasNoteStartingIn (s.parts[11], 7680, 15360), second) << k;
        (second ? secondViolins : firstViolins)++;
        const bool third = hasNoteStartingIn (s.parts[13], 15360, 23040); // C fits the violas
        EXPECT_TRUE (third || second) << k;
        noViolas += !third;
        EXPECT_TRUE (hasNoteStartingIn (s.parts[11], 23040, 26880)) << k; // the loud span keeps violins I
    }
    EXPECT_GT (secondViolins, 0);
    EXPECT_GT (firstViolins, 0);
    EXPECT_GT (noViolas, 0);
}

TEST (MelodyDoublings, CineModernoGivesTheSecondQuietSpanToTheCellosAnOctaveDown)
{
    PartWriterState s = refinementState (4, planOf ({ { 4, 1 }, { 4, 1 }, { 2, 2 } }));
    addMelody (s, 7680, { 60, 70, 80, 88 }, 1920);
    fillBars (s, 11, 72, 10);
    RefinementState r = withSpans (s);
    handMelodyOverInCineModerno (r);
    EXPECT_EQ (pitchesOf (s.parts[14]), (std::vector<int>{ 48, 58, 68, 76 }));
    EXPECT_FALSE (hasNoteStartingIn (s.parts[11], 7680, 15360));
    EXPECT_TRUE (hasNoteStartingIn (s.parts[11], 0, 7680));
}

TEST (MelodyDoublings, LoudViolinsOnlyWhereTheirRegisterAllows)
{
    for (bool high : { false, true })
    {
        PartWriterState s = refinementState (10, planOf ({ { 4, 2 }, { 1, 1 } }));
        if (high)
            addMelody (s, 0, { 76, 80, 80, 90 }, 1920); // median 80: too high for violins I
        else
            addMelody (s, 0, { 67, 72, 74, 76 }, 1920);
        RefinementState r = withSpans (s);
        doubleViolinsInLoudSections (r);
        if (high)
            EXPECT_TRUE (s.parts[11].empty());
        else
            EXPECT_EQ (pitchesOf (s.parts[11]), (std::vector<int>{ 79, 84, 86, 88 }));
        EXPECT_FALSE (s.parts[12].empty()); // violins II at pitch or an octave below
    }
}

TEST (MelodyDoublings, FluteRunsNeedAGapTheyFit)
{
    for (int firstLength : { 960, 1020 })
    {
        PartWriterState s = refinementState (1, planOf ({ { 4, 1 }, { 1, 1 } }));
        addNote (s, melodyGuidePart, 67, 0, firstLength);
        addNote (s, melodyGuidePart, 79, 1920, 480);
        RefinementState r = withSpans (s);
        writeFluteRuns (r);
        if (firstLength == 1020)
        {
            EXPECT_TRUE (s.parts[0].empty()); // 900 ticks: four steps would start too early
            continue;
        }
        const auto& run = s.parts[0];
        ASSERT_EQ (run.size(), 4u);
        EXPECT_EQ (pitchesOf (run), (std::vector<int>{ 72, 74, 76, 77 }));
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ (run[(size_t) j].start, 960 + 240 * j);
            EXPECT_EQ (run[(size_t) j].length, 216);
            EXPECT_EQ (run[(size_t) j].velocity, 58 + 3 * j);
        }
    }
}

TEST (MelodyDoublings, FluteRunsOnASparseScaleStayInTheFlutesRange)
{
    // Six steps of C major pentatonic under D5 reach C4, below the flutes.
    struct Case
    {
        const char* name;
        PartRange range;
        std::vector<int> pitches;
        int firstStart;
    };
    const Case cases[] = {
        { "the catalogue's range: the run starts on its first note in range", { 62, 96 }, { 62, 64, 67, 69, 72 }, 720 },
        { "a user's lowest of 65: three would be left, the run goes up an octave",
          { 65, 96 },
          { 72, 74, 76, 79, 81, 84 },
          480 },
        { "a user's range of a fifth holds no run", { 65, 72 }, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PartWriterState s = refinementState (1, planOf ({ { 4, 1 }, { 1, 1 } }));
        s.melody.scale = 3;
        s.ranges[0] = c.range;
        addNote (s, melodyGuidePart, 67, 0, 480);
        addNote (s, melodyGuidePart, 74, 1920, 480);
        RefinementState r = withSpans (s);
        writeFluteRuns (r);
        EXPECT_EQ (pitchesOf (s.parts[0]), c.pitches);
        if (!c.pitches.empty())
        {
            EXPECT_EQ (s.parts[0].front().start, c.firstStart);
            EXPECT_EQ ((int64_t) s.parts[0].back().start + 240, 1920); // it still leads into the melody note
        }
    }
}

TEST (MelodyDoublings, LatinTrumpetsAddTheirOwnSecondVoice)
{
    // Over many melodies the span is taken for some and not for others;
    // where taken, the trumpets' own note stays and the second voice lies
    // more than a whole tone under the melody.
    int taken = 0, left = 0;
    for (int offset = 0; offset < 24; ++offset)
    {
        PartWriterState s = refinementState (21, planOf ({ { 2, 1 }, { 1, 1 } }));
        s.chords = { chordOf (0, 0, 5760) };
        addMelody (s, 0, { 72 + offset % 5, 76 + offset / 5 % 2, 79, 77 - offset / 10 }, 960);
        addNote (s, 5, 67, 0, 1920);
        RefinementState r = withSpans (s);
        writeSecondVoice (r);
        const auto& trumpets = s.parts[5];
        ASSERT_FALSE (trumpets.empty()) << offset;
        EXPECT_EQ (trumpets[0].pitch, 67) << offset; // their own note stays
        if (trumpets.size() == 1)
        {
            ++left;
            continue;
        }
        ++taken;
        for (size_t i = 1; i < trumpets.size(); ++i)
            EXPECT_GT (melodyPitchAt (s.parts[melodyGuidePart], trumpets[i].start) - trumpets[i].pitch, 2) << offset;
    }
    EXPECT_GT (taken, 0);
    EXPECT_GT (left, 0);
}

TEST (MelodyDoublings, EpicChoirSingsTheLastLoudSectionAndPadsTheOthers)
{
    PartWriterState s = refinementState (8, planOf ({ { 2, 2 }, { 2, 1 }, { 2, 2 }, { 2, 1 } }));
    s.chords = { chordOf (0, 0, 8 * 1920) };
    addMelody (s, 7680, { 84, 86 }, 960);
    RefinementState r = withSpans (s);
    writeStyleDoublings (r);
    const auto& choir = s.parts[23];
    // Melody in 60..79 with the octave below, then the pads of bars 0 and 1.
    EXPECT_EQ (pitchesOf (choir), (std::vector<int>{ 72, 60, 74, 62, 67, 64, 67, 64 }));
    EXPECT_EQ (choir[0].velocity, 88);
    EXPECT_EQ (choir[1].velocity, 84);
    EXPECT_EQ (choir[4].start, 0);
    EXPECT_EQ (choir[4].length, 1920);
    EXPECT_EQ (choir[4].velocity, 86);
    EXPECT_EQ (choir[5].velocity, 82);
}
