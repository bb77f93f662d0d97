#include "harmony/ColourChords.h"
#include "form/BarMap.h"
#include "orchestration/Hash.h"

#include <gtest/gtest.h>

namespace
{
double draw (const Chord& c, uint32_t salt)
{
    const uint32_t n = ((uint32_t) c.start * 7u + (uint32_t) c.root * 131u) * 0x9E3779B1u + 0x81AF14C1u;
    return (double) (hashMix32 (n ^ salt) % 10000) / 10000.0;
}
} // namespace

TEST (ColourChords, APlannedOnlyChordIsStillTheLastChord)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 4, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    int coloured = 0;
    for (int root = 0; root < 12; ++root)
    {
        Chord c = initChord();
        c.root = root;
        c.length = 1920;
        c.planned = true;
        ChordList chords{ c };
        colourChords (chords, {}, plan, map, root, 0, 0.45);
        const double q = draw (c, 0xF2F20327u);
        const int expected = q < 0.6 ? 1 : q < 0.85 ? 2 : 0;
        EXPECT_EQ (chords[0].kind, expected) << root;
        coloured += chords[0].kind != 0;
        EXPECT_FALSE (chords[0].seventh);
    }
    EXPECT_GT (coloured, 0);
    // Nothing happens for an amount of 0, a dominant or a chord over a pedal.
    Chord d = initChord();
    d.length = 1920;
    ChordList none{ d };
    colourChords (none, {}, plan, map, 0, 0, 0.0);
    EXPECT_EQ (none[0], d);
    d.dominant = true;
    ChordList dominant{ d };
    colourChords (dominant, {}, plan, map, 0, 0, 0.45);
    EXPECT_EQ (dominant[0].kind, 0);
}
