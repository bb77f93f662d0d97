#include "harmony/ColourChords.h"
#include "form/BarMap.h"

#include <gtest/gtest.h>

#include <array>

TEST (ColourChords, APlannedOnlyChordIsStillTheLastChord)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 4, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    // Over every root and many starts: a plain, a coloured or a second
    // colour, the first colour the most often, never a seventh.
    std::array<int, 3> kinds{};
    for (int root = 0; root < 12; ++root)
        for (int start = 0; start < 20; ++start)
        {
            Chord c = initChord();
            c.root = root;
            c.start = start * 1920;
            c.length = 1920;
            c.planned = true;
            ChordList chords{ c };
            colourChords (chords, {}, plan, map, root, 0, 0.45);
            ASSERT_GE (chords[0].kind, 0) << root << " " << start;
            ASSERT_LE (chords[0].kind, 2) << root << " " << start;
            ++kinds[(size_t) chords[0].kind];
            EXPECT_FALSE (chords[0].seventh);
            auto again = ChordList{ c };
            colourChords (again, {}, plan, map, root, 0, 0.45);
            EXPECT_EQ (again, chords);
        }
    EXPECT_GT (kinds[0], 0);
    EXPECT_GT (kinds[2], 0);
    EXPECT_GT (kinds[1], kinds[2]);
    EXPECT_GT (kinds[1], kinds[0]);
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
    for (int k = 0; k < 200; ++k)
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
    for (const auto& m : { Case{ -1, false, false }, Case{ 64, true, false }, Case{ 60, false, true } })
    {
        NoteList notes;
        if (m.pitch >= 0)
            for (const auto& c : chords)
                notes.push_back (Note{ m.pitch, c.start, c.length, 90, 16, 0 });
        auto out = chords;
        colourChords (out, notes, plan, map, 0, 0, 0.45);
        // Each inner chord keeps its plain form or takes one colour: a
        // seventh unless the melody holds the root, a suspension (3) or a
        // ninth (2) unless it sounds the third, else the first colour.
        int changed = 0, sevenths = 0;
        std::array<int, 4> kinds{};
        for (size_t j = 0; j + 1 < out.size(); ++j)
        {
            Chord plain = out[j];
            plain.seventh = chords[j].seventh;
            plain.kind = chords[j].kind;
            EXPECT_EQ (plain, chords[j]) << m.pitch << " chord " << j;
            const bool coloured = out[j] != chords[j];
            changed += coloured;
            if (!coloured)
                continue;
            EXPECT_FALSE (out[j].seventh && out[j].kind != chords[j].kind) << m.pitch << " chord " << j;
            sevenths += out[j].seventh;
            ASSERT_GE (out[j].kind, 0);
            ASSERT_LE (out[j].kind, 3);
            ++kinds[(size_t) out[j].kind];
        }
        // About the amount of the inner chords are coloured.
        EXPECT_GT (changed, 199 * 25 / 100) << m.pitch;
        EXPECT_LT (changed, 199 * 65 / 100) << m.pitch;
        EXPECT_GT (kinds[1], 0) << m.pitch;
        if (m.rootHeld)
            EXPECT_EQ (sevenths, 0);
        else
            EXPECT_GT (sevenths, 0) << m.pitch;
        if (m.thirdHeard)
            EXPECT_EQ (kinds[2] + kinds[3], 0);
        else
        {
            EXPECT_GT (kinds[2], 0) << m.pitch;
            EXPECT_GT (kinds[3], 0) << m.pitch;
        }
    }
}
