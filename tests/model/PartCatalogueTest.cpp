/*
 * Holds the fixed tables of the 45 parts to their expected values: names, ranges, mix groups,
 * preset numbers and score order. It also pins the defaults of the note and melody records and the
 * bar length worked out from them.
 */
#include "model/Melody.h"
#include "model/libbase/PartCatalogue.h"

#include <gtest/gtest.h>

#include <set>

TEST (PartCatalogue, NamesAndRanges)
{
    const auto cat = partCatalogue();
    ASSERT_EQ (cat.size(), 45u);
    for (int i = 0; i < 45; ++i)
    {
        // A part's index equals its position, so the catalogue can be indexed by part number
        // directly.
        EXPECT_EQ (cat[(size_t) i].index, i);
        EXPECT_LE (cat[(size_t) i].lowNote, cat[(size_t) i].highNote);
    }
    EXPECT_EQ (partName (16), "Guía melodía");
    // Part numbers outside 0 to 44 get a made-up name with the number in it instead of failing.
    EXPECT_EQ (partName (45), "Pista 45");
    EXPECT_EQ (partName (-1), "Pista -1");
    EXPECT_EQ (cat[8].name, "Timpani");
    EXPECT_EQ (cat[8].lowNote, 38);
    EXPECT_EQ (cat[44].name, "Cornos 3-4");
}

TEST (PartCatalogue, MixGroups)
{
    EXPECT_EQ (mixGroupName (16, false), "");
    EXPECT_EQ (mixGroupName (99, false), "");
    EXPECT_EQ (mixGroupName (11, true), "Cuerdas agudas cortas");
    EXPECT_EQ (mixGroupName (13, false), "Cuerdas agudas largas");
    EXPECT_EQ (mixGroupName (38, false), "Maderas");
    EXPECT_EQ (mixGroupName (35, false), "Percusion grave");
    EXPECT_EQ (mixGroupName (23, false), "Coro");
    // Part 16 is the one part without a mix group.
    for (int p = 0; p < 45; ++p)
        if (p != 16)
            EXPECT_FALSE (mixGroupName (p, false).empty()) << p;
}

TEST (PartCatalogue, AutoPresetRules)
{
    struct Case
    {
        int part, style, level, expected;
    };
    // The result depends on part, style and level together. For part 7, level 2 gives 34, while
    // level 5 gives the same 40 as level 1. Part numbers outside the catalogue give 1.
    const Case cases[] = {
        { 8, 4, 0, 40 },  // the style rule wins over the light level's 38
        { 8, 8, 1, 40 },  { 8, 0, 0, 38 }, { 5, 10, 2, 1 }, { 6, 10, 0, 1 }, { 7, 0, 2, 34 },
        { 7, 0, 1, 40 },  { 7, 0, 5, 40 }, { 16, 0, 0, 12 }, { 16, 0, 1, 1 }, { 30, 3, 1, 36 },
        { 44, 0, 1, 30 }, { 45, 0, 1, 1 }, { -1, 4, 0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (autoPresetNumber (c.part, c.style, c.level), c.expected)
            << c.part << "/" << c.style << "/" << c.level;
}

TEST (PartCatalogue, ScoreOrderIsAPermutation)
{
    const auto& order = scoreOrder();
    // A set drops repeats, so 45 distinct values from 0 to 44 mean that no part is missing or
    // listed twice.
    std::set<int> seen (order.begin(), order.end());
    EXPECT_EQ (seen.size(), 45u);
    EXPECT_EQ (*seen.begin(), 0);
    EXPECT_EQ (*seen.rbegin(), 44);
    EXPECT_EQ (order.front(), 19);
    EXPECT_EQ (order.back(), 16);
    // The position lookup has to be the exact inverse of the order.
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ (scorePosition (order[(size_t) i]), i);
}

TEST (MusicalRecords, Defaults)
{
    const Note n;
    EXPECT_EQ (n.pitch, 60);
    EXPECT_EQ (n.start, 0);
    EXPECT_EQ (n.length, 480);
    EXPECT_EQ (n.velocity, 90);
    EXPECT_EQ (n.part, 0);
    EXPECT_EQ (n.articulation, 0);

    const Melody m;
    EXPECT_TRUE (m.notes.empty());
    EXPECT_EQ (m.ppq, 480);
    EXPECT_EQ (m.beats, 4);
    EXPECT_EQ (m.bars, 0);
    EXPECT_EQ (m.scale, 0);
    EXPECT_EQ (m.root, -1);
    EXPECT_EQ (m.timeNum, 4);
    EXPECT_EQ (m.timeDen, 4);
    EXPECT_EQ (m.bpm, 0.0);
    EXPECT_EQ (dynamicsNames().size(), 7u);
    EXPECT_EQ (dynamicsNames()[6], "ff");
}

TEST (MusicalRecords, MelodyBarLength)
{
    Melody m;
    m.timeNum = 6;
    m.timeDen = 8;
    // An eighth is 480 * 4 / 8 = 240 ticks, and six of them make 1440.
    EXPECT_EQ (melodyBarLength (m), 1440);
    m.ppq = 0;
    m.timeDen = 0;
    // A zero resolution counts as 480 and a zero denominator as 4, which also avoids dividing by
    // zero.
    EXPECT_EQ (melodyBarLength (m), 480 * 6);
    m.ppq = 1;
    m.timeNum = 1;
    m.timeDen = 32;
    // The exact length would be an eighth of a tick, so the result is held at a minimum of 1.
    EXPECT_EQ (melodyBarLength (m), 1);
}
