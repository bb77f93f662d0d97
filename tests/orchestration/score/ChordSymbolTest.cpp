/*
 * Checks the chord names that chordSymbol gives for combinations of root, third, fifth, seventh
 * and kind. Each table row is a Shape, which chordFrom copies onto a freshly initialised Chord
 * before the name is compared.
 */
#include "orchestration/score/ChordSymbol.h"

#include <gtest/gtest.h>

namespace
{
// The defaults describe a C major triad, with -1 for a seventh whose interval is not given. The
// table uses designated initialisers, which C++ requires in declaration order, so reordering these
// fields breaks it.
struct Shape
{
    int root = 0;
    bool minor = false, seventh = false, dominant = false;
    int kind = 0, fifth = 7, seventhInterval = -1;
};

Chord chordFrom (const Shape& s)
{
    Chord c = initChord();
    c.root = s.root;
    c.minor = s.minor;
    c.seventh = s.seventh;
    c.dominant = s.dominant;
    c.kind = s.kind;
    c.fifthInterval = s.fifth;
    c.seventhInterval = s.seventhInterval;
    return c;
}
} // namespace

TEST (ChordSymbol, LeadSheetNames)
{
    struct Case
    {
        Shape chord;
        const char* expected;
    };
    // A given seventh interval decides the name by itself: 10 gives C7 and 11 gives Cmaj7. Without
    // one, the dominant flag chooses between G7 and Bbmaj7. Over a minor third with fifth 6,
    // interval 10 gives m7b5 and 9 gives dim7. Roots wrap by octave, so -1 is B and 13 is C#.
    const Case cases[] = {
        { { .root = 1, .minor = true, .seventh = true, .seventhInterval = 10 }, "C#m7" },
        { { .root = 7, .seventh = true, .dominant = true }, "G7" },
        { { .root = 7, .seventh = true, .dominant = true, .kind = 5 }, "G13" },
        { { .root = 10, .seventh = true }, "Bbmaj7" },
        { { .root = 11, .minor = true, .fifth = 6 }, "Bdim" },
        { { .root = 11, .minor = true, .seventh = true, .fifth = 6, .seventhInterval = 10 }, "Bm7b5" },
        { { .root = 11, .minor = true, .seventh = true, .fifth = 6, .seventhInterval = 9 }, "Bdim7" },
        { { .root = 0, .fifth = 8 }, "Caug" },
        { { .root = 0, .seventh = true, .fifth = 8 }, "C7#5" },
        { { .root = 7, .seventh = true, .dominant = true, .kind = 3 }, "G7sus4" },
        { { .root = 2, .kind = 2 }, "Dsus2" },
        { { .root = 2, .seventh = true, .kind = 2 }, "Dmaj7sus2" },
        { { .root = 0, .minor = true, .seventh = true, .seventhInterval = 11 }, "Cm(maj7)" },
        { { .root = 0, .seventh = true, .seventhInterval = 11 }, "Cmaj7" },
        { { .root = 0, .seventh = true, .seventhInterval = 10 }, "C7" },
        { { .root = 0, .kind = 1 }, "Cadd9" },
        { { .root = 0, .seventh = true, .dominant = true, .kind = 4 }, "C7b9" },
        { { .root = 9, .minor = true }, "Am" },
        { { .root = 3 }, "Eb" },
        // A major chord with a diminished fifth and a minor one with an
        // augmented fifth take the plain rule.
        { { .root = 0, .fifth = 6 }, "C" },
        { { .root = 0, .minor = true, .fifth = 8 }, "Cm" },
        { { .root = -1 }, "B" },
        { { .root = 13 }, "C#" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chordSymbol (chordFrom (c.chord)), c.expected) << c.expected;
}
