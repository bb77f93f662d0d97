/*
 * Pins down the weighted chord lists that buildChordCandidates gives for a tonic, a scale and a
 * style, and what fitForcedChordsToMelody does to slots whose chord clashes with the notes. Two
 * lists are compared entry by entry through expectList, and a sweep over styles and scales then
 * checks roots and targets alone. A target is a position in the same list, so the order of the
 * entries is part of what is tested. The last test needs no list and works on slots that are
 * changed in place.
 */
#include "harmony/ChordCandidates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Expected
{
    int root;
    bool minor;
    // In the tables below, 0 marks the chords of the scale, 1 other chords that still have a
    // degree, and 2 chords that lead to a target.
    int kind;
    // Not simply the position in the scale: in A minor, E major has 4 and E minor has 7. Chords of
    // kind 2 have -1.
    int degree;
    double weight;
    // Index of the chord led to, within the same list; -1 for none.
    int target = -1;
    int fifth = 7;
    // -1 means no seventh; the diminished sevenths have a fifth of 6 and a seventh of 9.
    int seventh = -1;
};

void expectList (const CandidateList& list, const std::vector<Expected>& expected)
{
    // The sizes must agree before the loop, which indexes both lists with the same k.
    ASSERT_EQ (list.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const auto& c = list[k];
        const auto& e = expected[k];
        EXPECT_EQ (c.root, e.root) << k;
        EXPECT_EQ (c.minor, e.minor) << k;
        EXPECT_EQ (c.kind, e.kind) << k;
        EXPECT_EQ (c.degree, e.degree) << k;
        EXPECT_NEAR (c.weight, e.weight, 1e-9) << k;
        EXPECT_EQ (c.target, e.target) << k;
        EXPECT_EQ (c.fifthInterval, e.fifth) << k;
        EXPECT_EQ (c.seventhInterval, e.seventh) << k;
    }
}
} // namespace

TEST (ChordCandidates, CMajorClassical)
{
    const auto list = buildChordCandidates (0, 0, 1);
    // Major chords of kind 2 stand 7 semitones above their target: A (9) leads to Dm (2), which is
    // entry 1. The diminished sevenths stand one semitone below: F# (6) leads to G (7), entry 4. C
    // would lead to F in the same way, but it is already entry 0 and is not listed again.
    expectList (list, {
                          { 0, false, 0, 0, 1.0 },           // C
                          { 2, true, 0, 1, 1.0 },            // Dm
                          { 4, true, 0, 2, 1.0 },            // Em
                          { 5, false, 0, 3, 1.0 },           // F
                          { 7, false, 0, 4, 1.0 },           // G
                          { 9, true, 0, 5, 1.0 },            // Am
                          { 5, true, 1, 3, 0.10 },           // Fm
                          { 8, false, 1, 5, 0.05 },          // Ab
                          { 3, false, 1, 2, 0.02 },          // Eb
                          { 9, false, 2, -1, 0.12, 1 },      // A -> Dm
                          { 11, false, 2, -1, 0.12, 2 },     // B -> Em
                          { 2, false, 2, -1, 0.12, 4 },      // D -> G
                          { 4, false, 2, -1, 0.12, 5 },      // E -> Am
                          { 11, true, 1, 4, 0.2, -1, 6 },    // B dim
                          { 1, true, 2, -1, 0.06, 1, 6, 9 }, // C#dim7 -> Dm
                          { 3, true, 2, -1, 0.06, 2, 6, 9 }, // D#dim7 -> Em
                          { 4, true, 2, -1, 0.06, 3, 6, 9 }, // Edim7 -> F
                          { 6, true, 2, -1, 0.09, 4, 6, 9 }, // F#dim7 -> G
                          { 8, true, 2, -1, 0.06, 5, 6, 9 }, // G#dim7 -> Am
                      });
    // expectList does not compare the bonus or the flags, so they are checked by index. C, F and G
    // gain about 0.284, Am loses about 0.485, and Dm and Em lose 0.4.
    EXPECT_NEAR (list[0].bonus, 0.7 * std::log (1.5), 1e-9);
    EXPECT_NEAR (list[3].bonus, 0.7 * std::log (1.5), 1e-9);
    EXPECT_NEAR (list[4].bonus, 0.7 * std::log (1.5), 1e-9);
    EXPECT_NEAR (list[5].bonus, -0.7 * std::log (2.0), 1e-9);
    EXPECT_NEAR (list[1].bonus, -0.4, 1e-9);
    EXPECT_NEAR (list[2].bonus, -0.4, 1e-9);
    EXPECT_TRUE (list[4].dominant);
    EXPECT_EQ (list[7].borrowedRole, 0);
    EXPECT_EQ (list[8].borrowedRole, 1);
    EXPECT_EQ (list[6].borrowedRole, -1);
}

TEST (ChordCandidates, ANaturalMinorFugue)
{
    const auto list = buildChordCandidates (9, 1, 5);
    // E stands here twice, minor as a chord of the scale and major at weight 0.9. Targets follow
    // this list's own order, so D leads to G at entry 5, where in C major it was entry 4.
    expectList (list, {
                          { 9, true, 0, 0, 1.0 },            // Am
                          { 0, false, 0, 2, 1.0 },           // C
                          { 2, true, 0, 3, 1.0 },            // Dm
                          { 4, true, 0, 7, 1.0 },            // Em (minor v)
                          { 5, false, 0, 5, 1.0 },           // F
                          { 7, false, 0, 6, 1.0 },           // G
                          { 4, false, 1, 4, 0.9 },           // E
                          { 10, false, 1, 3, 0.06 },         // Bb Neapolitan
                          { 9, false, 2, -1, 0.12, 2 },      // A -> Dm
                          { 11, false, 2, -1, 0.12, 3 },     // B -> Em
                          { 2, false, 2, -1, 0.12, 5 },      // D -> G
                          { 8, true, 1, 4, 0.25, -1, 6, 9 }, // G#dim7
                          { 8, true, 1, 4, 0.2, -1, 6 },     // G# dim
                          { 11, true, 1, 1, 0.35, -1, 6 },   // B dim
                      });
    // Entry 7 is Bb, root 10, one semitone above the tonic A.
    EXPECT_TRUE (list[7].neapolitan);
    EXPECT_TRUE (list[6].dominant);
    // Style 0 offers no Neapolitan.
    for (const auto& c : buildChordCandidates (9, 1, 0))
        EXPECT_FALSE (c.neapolitan);
}

TEST (ChordCandidates, ScalesWithoutSevenStepsAndStyleExtras)
{
    for (int scale : { 3, 4, 10, 11, 12 })
        EXPECT_TRUE (buildChordCandidates (0, scale, 1).empty()) << scale;
    // A style extra equal to a diatonic chord only changes its bonus: style 9
    // adds E minor (already diatonic), so no chromatic E minor appears.
    int eMinor = 0;
    // The test for a fifth of 7 keeps out the diminished seventh on E, which is also marked minor.
    for (const auto& c : buildChordCandidates (0, 0, 9))
        eMinor += c.root == 4 && c.minor && c.fifthInterval == 7;
    EXPECT_EQ (eMinor, 1);
}

TEST (ChordCandidates, TargetsStayInsideTheirList)
{
    for (int style = 0; style < 23; ++style)
        for (int scale = 0; scale < 10; ++scale)
        {
            // The tonic 4 makes high steps pass the octave: the leading tone is 4 + 11 = 15 and
            // must come out as 3.
            const auto list = buildChordCandidates (4, scale, style);
            for (const auto& c : list)
            {
                EXPECT_GE (c.root, 0);
                EXPECT_LT (c.root, 12);
                // Only kind 2 needs a target, and -1 fails here as well as an index past the end.
                if (c.kind == 2)
                {
                    EXPECT_GE (c.target, 0);
                    EXPECT_LT (c.target, (int) list.size());
                }
            }
        }
}

TEST (ForcedChordFit, ClashingForcedChordsAreReleasedOrReplaced)
{
    // Makes a one-bar slot on C: 1920 ticks are four beats of 480. The tests change its group and
    // root as needed.
    const auto tonicSlot = [] (int start)
    {
        HarmonicSlot s;
        s.start = start;
        s.length = 1920;
        s.root = 0;
        s.group = 0;
        return s;
    };
    // Forced tonic over the leading tone: B is the third of G, so V.
    HarmonicSlot approach = tonicSlot (0);
    approach.root = 7;
    approach.dominant = true;
    HarmonicSlotList slots{ approach, tonicSlot (1920) };
    slots[1].group = 1;
    // Both slots now share group 1, which makes the G slot the approach to the tonic after it.
    slots[0].group = 1;
    // Pitch 71 gives 71 % 12 = 11, which is no note of C major but is the third of G, 7 + 4. The
    // tonic slot is the last of its group, so it is given a new chord and not released.
    fitForcedChordsToMelody (slots, { Note{ 71, 1920, 1920, 90, 0, 0 } }, 480, 4);
    EXPECT_EQ (slots[1].root, 7);
    EXPECT_TRUE (slots[1].dominant);
    EXPECT_EQ (slots[0].root, -1) << "the approach before the new V is released";

    // Over the sixth degree of a major key: vi.
    HarmonicSlotList six{ tonicSlot (0) };
    // Pitch 69 is A, 69 % 12 = 9, the root of A minor. The slot has no follower in its group, so
    // it is replaced.
    fitForcedChordsToMelody (six, { Note{ 69, 0, 1920, 90, 0, 0 } }, 480, 4);
    EXPECT_EQ (six[0].root, 9);
    EXPECT_TRUE (six[0].minor);

    // Followed by another slot of its group: simply released.
    HarmonicSlotList group{ tonicSlot (0), tonicSlot (1920) };
    // Set beforehand so that the test can see the release clear it together with the root.
    group[0].thirdInBass = true;
    // D (62) clashes with the C of the first slot, while C (60) fits the second, which therefore
    // keeps its root.
    fitForcedChordsToMelody (group, { Note{ 62, 0, 1920, 90, 0, 0 }, Note{ 60, 1920, 1920, 90, 0, 0 } }, 480, 4);
    EXPECT_EQ (group[0].root, -1);
    EXPECT_FALSE (group[0].thirdInBass);
    EXPECT_EQ (group[1].root, 0);
}
