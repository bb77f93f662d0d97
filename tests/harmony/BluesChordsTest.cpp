/*
 * Checks the chord changes laid over a twelve-bar blues form, both through harmonizeMelody and by
 * calling bluesChords and bluesBarChord directly. The helpers build a three-chorus plan, whose
 * name decides whether it counts as a blues, and a short melody. Chords are turned into short
 * symbols so that they can be compared with a table of twelve bars. The direct calls run over many
 * seeds to separate what must stay fixed from what may vary.
 */
#include "harmony/BluesChords.h"
#include "form/BarMap.h"
#include "orchestration/development/HarmonizeMelody.h"

#include <gtest/gtest.h>

namespace
{
FormPlan bluesPlan (const std::string& name = "Blues de 12 compases")
{
    FormPlan plan;
    plan.name = name;
    // Three choruses of 12 bars give the 36 bars that the chord counts below rely on.
    for (int i = 0; i < 3; ++i)
        plan.sections.push_back (makeSection ("Chorus", 12, 1, 0));
    return plan;
}

Melody simpleMelody (int32_t scale)
{
    Melody m;
    m.scale = scale;
    m.bars = 4;
    for (int k = 0; k < 16; ++k)
    {
        Note n;
        // The pitches cycle through 60, 62, 64, 66 and 68. Sixteen notes of 480 ticks fill four
        // bars of 1920, far less than the form the chords have to cover.
        n.pitch = 60 + (k % 5) * 2;
        n.start = k * 480;
        n.length = 480;
        m.notes.push_back (n);
    }
    return m;
}

// The diminished seventh is tested first, as a chord also marked minor would otherwise come out as
// "m7". A chord of no known shape gets "?", which matches no table entry. The root must lie in
// 0..11.
std::string symbol (const Chord& c)
{
    static const char* names[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    std::string s = names[c.root];
    if (c.fifthInterval == 6 && c.seventhInterval == 9)
        return s + "dim7";
    return s + (c.minor ? "m7" : (c.dominant && c.seventh ? "7" : "?"));
}
} // namespace

TEST (BluesChords, FirstChorusInMajorIsThePlainChanges)
{
    const auto plan = bluesPlan();
    const auto chords = harmonizeMelody (simpleMelody (0), 18, 0, plan);
    ASSERT_GE (chords.size(), 36u);
    const char* expected[] = { "C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7", "G7", "F7", "C7", "G7" };
    for (int b = 0; b < 12; ++b)
    {
        EXPECT_EQ (symbol (chords[(size_t) b]), expected[b]) << b;
        EXPECT_EQ (chords[(size_t) b].start, b * 1920);
        EXPECT_EQ (chords[(size_t) b].length, 1920);
        // Only the last two bars of the chorus, indices 10 and 11, are marked as planned.
        EXPECT_EQ (chords[(size_t) b].planned, b >= 10) << b;
    }
    EXPECT_EQ (symbol (chords.back()), "C7");
    EXPECT_TRUE (chords.back().planned);
    // The last chord must end exactly with the form, at tick 36 * 1920 = 69120.
    EXPECT_EQ (chords.back().start + chords.back().length, 36 * 1920);
}

TEST (BluesChords, MinorBluesNeverSubstitutes)
{
    const auto plan = bluesPlan();
    const char* expected[] = { "Cm7", "Fm7", "Cm7", "Cm7", "Fm7", "Fm7", "Cm7", "Cm7", "Ab7", "Fm7", "Cm7", "G7" };
    for (int seed : { 0, 1, 99, 123456 })
    {
        const auto chords = bluesChords (plan, buildBarMap (plan, 480, 4, 4), 0, 1, seed);
        ASSERT_EQ (chords.size(), 36u);
        // The last bar is left out: the table would give G7 for 35 % 12 = 11, but the piece closes
        // on Cm7.
        for (int b = 0; b < 35; ++b)
            EXPECT_EQ (symbol (chords[(size_t) b]), expected[b % 12]) << seed << " bar " << b;
        EXPECT_EQ (symbol (chords[35]), "Cm7");
    }
}

TEST (BluesChords, LaterChorusesTakeSeededSubstitutionsInPairs)
{
    bool sawTwoChordBar = false;
    for (int seed = 0; seed < 64; ++seed)
        for (int chorus = 1; chorus < 4; ++chorus)
        {
            const auto b5 = bluesBarChord (chorus, 5, seed, false, false);
            const auto b6 = bluesBarChord (chorus, 6, seed, false, false);
            // A diminished chord in bar 5 and a bass 7 semitones above the root in bar 6 must come
            // together or not at all.
            EXPECT_EQ (b5[0].diminished, b6[0].bassOffset == 7) << "bars 5 and 6 change together";
            const auto b10 = bluesBarChord (chorus, 10, seed, false, false);
            const auto b11 = bluesBarChord (chorus, 11, seed, false, false);
            EXPECT_EQ (b10.size(), b11.size());
            sawTwoChordBar |= b10.size() == 2;
            // With the last argument true, bar 11 is a single chord on the tonic for every seed
            // tried here.
            EXPECT_EQ (bluesBarChord (chorus, 11, seed, false, true).size(), 1u);
            EXPECT_EQ (bluesBarChord (chorus, 11, seed, false, true)[0].rootOffset, 0);
        }
    // Without this, the paired checks above could pass with no bar ever split in two.
    EXPECT_TRUE (sawTwoChordBar);
    EXPECT_EQ (bluesBarChord (0, 10, 5, false, false).size(), 1u);
}

TEST (BluesChords, OnlyTheExactPrefixIsABlues)
{
    // Two names differ from "Blues" in case and one stops short of it.
    for (const char* name : { "blues", "Blue", "BLUES largo" })
    {
        const auto chords = harmonizeMelody (simpleMelody (0), 1, 0, bluesPlan (name));
        ASSERT_FALSE (chords.empty()) << name;
        // Every blues chord carries a seventh; these are not blues changes.
        bool allDominant = true;
        for (const auto& c : chords)
            allDominant &= c.seventh;
        EXPECT_FALSE (allDominant) << name;
    }
}
