#include "orchestration/passes/LinePasses.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/writer/PartWriterStages.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

namespace
{
Chord dominantOf (int root, int start, int length)
{
    Chord c = chordOf (root, start, length);
    c.dominant = true;
    return c;
}

Chord cadence (int root, int start, int length)
{
    Chord c = chordOf (root, start, length);
    c.planned = true;
    return c;
}
} // namespace

TEST (LinePasses, SuspensionChainsHoldTheOldNoteAndDelayTheResolution)
{
    PartWriterState s = refinementState (13, planOf ({ { 8, 1 } }));
    s.chords = { chordOf (0, 0, 1920), chordOf (7, 1920, 480), chordOf (9, true, 2400, 1920), chordOf (0, 4320, 1920) };
    // Violins II: C over G falls to B, B over A minor falls to A (a 360-tick resolution).
    addNote (s, 12, 72, 0, 1920);
    addNote (s, 12, 71, 1920, 480);
    addNote (s, 12, 69, 2400, 360);
    // Violas qualify at the same changes (E-D-C) but come after the violins II.
    addNote (s, 13, 64, 0, 1920);
    addNote (s, 13, 62, 1920, 480);
    addNote (s, 13, 60, 2400, 480);
    // Flutes move with the violins II an octave up.
    addNote (s, 0, 84, 0, 1920);
    addNote (s, 0, 83, 1920, 480);
    const auto violas = s.parts[13];

    writeSuspensionChains (s.parts, s.chords, s.barMap, s.style, s.ppq);
    const auto& v2 = s.parts[12];
    ASSERT_EQ (v2.size(), 3u);
    EXPECT_EQ (spansOf (v2), (std::vector<std::pair<int, int>>{ { 0, 2160 }, { 2160, 240 }, { 2400, 360 } }));
    EXPECT_EQ (v2[0].velocity, 94);
    EXPECT_EQ (v2[1].velocity, 82);
    EXPECT_EQ (s.parts[13], violas);
    EXPECT_EQ (spansOf (s.parts[0]), (std::vector<std::pair<int, int>>{ { 0, 2160 }, { 2160, 240 } }));

    // Outside styles 0 and 13 nothing moves.
    PartWriterState other = refinementState (1, planOf ({ { 8, 1 } }));
    other.chords = s.chords;
    other.parts[12] = violas;
    writeSuspensionChains (other.parts, other.chords, other.barMap, other.style, other.ppq);
    EXPECT_EQ (other.parts[12], violas);
}

TEST (LinePasses, LineClicheFallsChromaticallyUnlessTheMelodyRubs)
{
    for (bool rub : { false, true })
    {
        PartWriterState s = refinementState (4, planOf ({ { 6, 0 } }));
        s.chords = { chordOf (8, 0, 3840), chordOf (0, true, 3840, 3840), chordOf (7, 7680, 3840) };
        addNote (s, 13, 67, 3000, 1200); // rings into the run: cut at its start
        addNote (s, 13, 63, 4800, 480);
        if (rub)
            addNote (s, melodyGuidePart, 72, 4900, 200); // C against the B of the second note
        writeLineCliche (s.parts, s.chords, s.barMap, s.plan, s.style, s.ppq);
        const auto& violas = s.parts[13];
        if (rub)
        {
            EXPECT_EQ (pitchesOf (violas), (std::vector<int>{ 67, 63 }));
            continue;
        }
        EXPECT_EQ (pitchesOf (violas), (std::vector<int>{ 67, 60, 59, 58, 57 }));
        EXPECT_EQ (spansOf (violas), (std::vector<std::pair<int, int>>{
                                         { 3000, 840 }, { 3840, 960 }, { 4800, 960 }, { 5760, 960 }, { 6720, 960 } }));
        EXPECT_EQ (violas[1].velocity, 66);
    }
}

TEST (LinePasses, TransitionsBreatheOnTheirLastBeat)
{
    const FormPlan plan =
        namedPlan ({ { "A", 2 }, { "Transicion 2", 2 }, { "Retransicion", 2 }, { "B", 2 }, { "Transicion", 2 } });
    PartWriterState s = refinementState (1, plan);
    for (int part : { 11, melodyGuidePart })
        for (int bar = 0; bar < 10; ++bar)
            addNote (s, part, 60, bar * 1920, 1920);
    silenceTransitionEnds (s.parts, s.plan, s.barMap, s.ppq);
    for (int part : { 11, melodyGuidePart })
    {
        const auto& notes = s.parts[(size_t) part];
        ASSERT_EQ (notes.size(), 10u);
        for (int bar = 0; bar < 10; ++bar)
            EXPECT_EQ (notes[(size_t) bar].length, bar == 3 ? 1440 : 1920) << part << " bar " << bar;
    }
    s.plan.literal = true;
    addNote (s, 11, 62, 7400, 100);
    silenceTransitionEnds (s.parts, s.plan, s.barMap, s.ppq);
    EXPECT_EQ (s.parts[11].back().start, 7400);
}

TEST (LinePasses, TheCadentialDominantIsHeldWithItsSeventh)
{
    PartWriterState s = refinementState (1, planOf ({ { 8, 1 } }));
    s.chords = { chordOf (0, 0, 3840), dominantOf (7, 3840, 1920), cadence (0, 5760, 1920) };
    for (auto [pitch, start] : std::vector<std::pair<int, int>>{
             { 67, 3840 }, { 71, 4080 }, { 74, 4320 }, { 65, 4560 }, { 61, 4800 }, { 71, 5040 } })
        addNote (s, 11, pitch, start, 240, 80);
    addNote (s, 11, 72, 5760, 480);
    addNote (s, melodyGuidePart, 79, 3840, 960);
    holdCadentialDominant (s.parts, s.chords, s.barMap, s.style, s.ppq);
    const auto& violins = s.parts[11];
    ASSERT_EQ (violins.size(), 4u);
    EXPECT_EQ (pitchesOf (violins), (std::vector<int>{ 65, 71, 74, 72 }));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (violins[i].start, 3840);
        EXPECT_EQ (violins[i].length, 1920);
        EXPECT_EQ (violins[i].velocity, 76);
    }

    // A half cadence (no cadence flag on the tonic) leaves the figures.
    PartWriterState half = s;
    half.parts[11].clear();
    for (int i = 0; i < 6; ++i)
        addNote (half, 11, 67 + (i % 2) * 4, 3840 + i * 240, 240);
    const auto figures = half.parts[11];
    half.chords[2].planned = false;
    holdCadentialDominant (half.parts, half.chords, half.barMap, half.style, half.ppq);
    EXPECT_EQ (half.parts[11], figures);
}

TEST (LinePasses, FinalChordByEndingKind)
{
    for (int kind : { 0, 1, 2 })
    {
        SCOPED_TRACE ("ending kind " + std::to_string (kind));
        PartWriterState s = refinementState (4, planOf ({ { 4, 1 } }));
        s.chords = { chordOf (0, 0, 5760), chordOf (7, 5760, 1920) };
        addNote (s, 0, 76, 4800, 2880, 80);  // flute rings into the last bar
        addNote (s, 14, 50, 3840, 1920, 70); // cellos in the bar before it
        addNote (s, 35, 60, 3840, 100, 90);  // tam-tam
        addNote (s, 25, 38, 4000, 100, 90);  // snare
        addNote (s, 11, 79, 0, 480, 90);     // violins I, long before: left alone
        const auto before = s.parts;
        writeFinalChord (s.parts, s.chords, s.barMap, s.style, s.percussion, kind, s.ppq, false);
        if (kind == 2)
        {
            EXPECT_EQ (s.parts, before);
            continue;
        }
        const int length = kind == 1 ? 240 : 1920;
        const auto& flute = s.parts[0];
        ASSERT_EQ (flute.size(), 2u);
        EXPECT_EQ (flute[0].length, 960);
        EXPECT_EQ (flute[1].pitch, 74); // D, the fifth, nearest E5
        EXPECT_EQ (flute[1].start, 5760);
        EXPECT_EQ (flute[1].length, length);
        EXPECT_EQ (flute[1].velocity, kind == 1 ? 92 : 80);
        EXPECT_EQ (s.parts[14].back().pitch, 55); // the cellos take the root
        EXPECT_EQ (s.parts[35].back().length, 1920);
        EXPECT_EQ (s.parts[35].back().pitch, percussionNote (s.percussion, 11, 1));
        EXPECT_EQ (s.parts[25].back().length, 240); // a unit, or an eighth of the bar
        EXPECT_EQ (s.parts[11], before[11]);
    }
}

TEST (LinePasses, DoubledResolutionsMoveOffTheResolutionInTheirStyle)
{
    struct Case
    {
        Style style;
        int pitch;
        int expected;
        bool melodyHasIt;
    };
    const Case cases[] = {
        { 2, 52, 52, false },  // an octave below stays in the octave-strict styles
        { 10, 52, 55, false }, // elsewhere it moves to the next chord tone up
        { 2, 76, 79, false },
        { 10, 76, 76, true }, // the melody sings it: the doubling stays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.style) + " " + std::to_string (c.pitch));
        PartWriterState s = refinementState (c.style, planOf ({ { 4, 1 } }));
        s.chords = { chordOf (0, 0, 3840) };
        addNote (s, 13, 65, 0, 2160); // F held over the change, resolving to E at 2160
        addNote (s, 11, c.pitch, 1920, 480);
        if (c.melodyHasIt)
            addNote (s, melodyGuidePart, 88, 1920, 480);
        const std::vector<SuspensionRecord> records{ { 1920, 2160, 13, 64, false } };
        avoidDoubledResolutions (s.parts, s.chords, records, s.style);
        EXPECT_EQ (s.parts[11][0].pitch, c.expected);
    }
}

TEST (LinePasses, ScaleStepsKeepAChromaticNotesDistance)
{
    const std::vector<int32_t> major{ 0, 2, 4, 5, 7, 9, 11 };
    EXPECT_EQ (scaleStep (major, 0, 72, -2), 69); // C -> A
    EXPECT_EQ (scaleStep (major, 0, 72, -5), 64); // a sixth down
    EXPECT_EQ (scaleStep (major, 0, 61, 1), 63);  // C sharp moves as C and stays a semitone above
    EXPECT_EQ (scaleStep (major, 2, 66, -1), 64); // F sharp in D down to E
    EXPECT_EQ (scaleStep ({}, 0, 60, 3), 60);
}
