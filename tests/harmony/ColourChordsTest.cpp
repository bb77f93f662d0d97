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

TEST (ColourChords, InnerChordsTakeSeventhsSuspensionsAndNinthsByTheMelody)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 24, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    for (int k = 0; k < 24; ++k)
    {
        Chord c = initChord();
        c.start = k * 1920;
        c.length = 1920;
        chords.push_back (c);
    }
    struct Case
    {
        int pitch; // held over every chord, -1 for none
        bool thirdHeard, rootHeld;
    };
    int changed = 0;
    for (const auto& m : { Case{ -1, false, false }, Case{ 64, true, false }, Case{ 60, false, true } })
    {
        NoteList notes;
        if (m.pitch >= 0)
            for (const auto& c : chords)
                notes.push_back (Note{ m.pitch, c.start, c.length, 90, 16, 0 });
        auto out = chords;
        colourChords (out, notes, plan, map, 0, 0, 0.45);
        for (size_t j = 0; j + 1 < out.size(); ++j)
        {
            Chord expected = chords[j];
            if (draw (expected, 0xB7F6E357u) < 0.45)
            {
                const double q = draw (expected, 0xCB603EF1u);
                if (q < 0.3 && !m.rootHeld)
                    expected.seventh = true;
                else if (q >= 0.3 && q < 0.48 && !m.thirdHeard)
                    expected.kind = 3;
                else if (q >= 0.48 && q < 0.64 && !m.thirdHeard)
                    expected.kind = 2;
                else
                    expected.kind = 1;
            }
            EXPECT_EQ (out[j], expected) << m.pitch << " chord " << j;
            changed += out[j] != chords[j];
        }
    }
    EXPECT_GT (changed, 0);
}
