/*
 * Checks how a list of chords becomes a chord track, which has text events naming the chords and
 * notes sounding them. The first test covers merging, splitting and dropping by comparing the
 * texts, then looks at the notes of one merged block. The second gives one chord at a time and
 * checks its exact pitches and its name, including the bass after a slash.
 */
#include "export/ChordTrack.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/score/ChordSymbol.h"

#include <gtest/gtest.h>

#include <climits>

using cantabel::test::chordOf;
using cantabel::test::pitchesOf;

namespace
{
// Works on its own copy of the chord. A bass of 0 is the note C, not the lack of a bass.
Chord over (Chord c, int bass)
{
    c.bass = bass;
    return c;
}
} // namespace

TEST (ChordTrack, BlocksMergeAndSplit)
{
    struct Case
    {
        const char* what;
        ChordList chords;
        std::vector<TextEvent> texts;
    };
    // Neighbours merge only if they touch and agree in chord and bass. The last case starts 10
    // ticks below INT_MAX, so adding its 480 would overflow an int; the chord is dropped.
    const Case cases[] = {
        { "equal neighbours merge", { chordOf (0, 0, 480), chordOf (0, 480, 480) }, { { 0, "C" } } },
        { "a slash chord stays apart",
          { chordOf (0, 0, 480), over (chordOf (0, false, 480, 480), 4) },
          { { 0, "C" }, { 480, "C/E" } } },
        { "a bass equal to the root is a bass",
          { chordOf (0, 0, 480), over (chordOf (0, false, 480, 480), 0) },
          { { 0, "C" }, { 480, "C" } } },
        { "a gap keeps them apart", { chordOf (0, 0, 480), chordOf (0, 600, 360) }, { { 0, "C" }, { 600, "C" } } },
        { "a minor chord differs",
          { chordOf (9, 0, 480), chordOf (9, true, 480, 480) },
          { { 0, "A" }, { 480, "Am" } } },
        { "length 0 is dropped", { chordOf (0, 0, 0), chordOf (7, 0, 480) }, { { 0, "G" } } },
        { "every chord dropped", { chordOf (0, 0, 0), chordOf (7, 100, -5) }, {} },
        { "nothing", {}, {} },
        { "an end beyond the tick range", { chordOf (0, INT_MAX - 10, 480) }, {} },
    };
    for (const auto& c : cases)
    {
        const auto track = chordTrackEvents (c.chords);
        EXPECT_EQ (track.texts, c.texts) << c.what;
        // Notes and texts come and go together: a list that leaves no name must leave no sound
        // either.
        EXPECT_EQ (track.notes.empty(), c.texts.empty()) << c.what;
    }

    const auto merged = chordTrackEvents ({ chordOf (0, 0, 480), chordOf (0, 480, 480) });
    // Four notes are the bass and the three of the triad. They last 480 + 480 = 960 ticks instead
    // of being struck again at 480.
    ASSERT_EQ (merged.notes.size(), 4u);
    for (const auto& n : merged.notes)
    {
        EXPECT_EQ (n.start, 0);
        EXPECT_EQ (n.length, 960);
        EXPECT_EQ (n.velocity, 64);
        EXPECT_EQ (n.part, 0);
        EXPECT_EQ (n.articulation, 0);
    }
}

TEST (ChordTrack, VoicedAroundMiddleC)
{
    Chord g7 = chordOf (7, 0, 480);
    g7.seventh = true;
    // A seventh is minor with dominant set and major without: G7 ends on 65, ten above its root
    // 55, while the C chord below ends on 71, eleven above 60.
    g7.dominant = true;
    Chord cmaj7 = chordOf (-12, 0, 480); // negative roots wrap
    cmaj7.seventh = true;
    Chord e13 = chordOf (4, 0, 480);
    e13.kind = 5;
    e13.seventh = true;
    e13.dominant = true;
    Chord dsus4 = over (chordOf (2, false, 0, 480), -10);
    dsus4.kind = 3;
    Chord fadd9 = chordOf (5, 0, 480);
    fadd9.kind = 1;

    struct Case
    {
        Chord chord;
        std::vector<int> pitches;
        std::string suffix;
    };
    // The first pitch is the bass, and the chord is stacked above it from its root: G7 has 43,
    // then 55, 59, 62 and 65.
    const Case cases[] = {
        { g7, { 43, 55, 59, 62, 65 }, "" },    { over (chordOf (9, true, 0, 480), 0), { 36, 57, 60, 64 }, "/C" },
        { cmaj7, { 36, 60, 64, 67, 71 }, "" }, { e13, { 40, 64, 68, 71, 74, 78, 85 }, "" },
        { dsus4, { 38, 62, 67, 69 }, "" }, // bass -10 wraps to D, the root
        { fadd9, { 41, 53, 57, 60, 67 }, "" },
    };
    for (const auto& c : cases)
    {
        const auto track = chordTrackEvents ({ c.chord });
        EXPECT_EQ (pitchesOf (track.notes), c.pitches) << chordSymbol (c.chord);
        ASSERT_EQ (track.texts.size(), 1u);
        // chordSymbol is expected to leave out the bass, so the suffix adds it: "/C" for A minor
        // over C, nothing where the bass is the root.
        EXPECT_EQ (track.texts[0].text, chordSymbol (c.chord) + c.suffix);
    }
}
