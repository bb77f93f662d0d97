/*
 * Checks generateContrastingMelodies, which makes a given number of themes from a melody and a
 * seed. sparseMelody supplies the usual input, and the cases look in turn at inputs that give no
 * themes, repeatability, key and metre, theme length and measured contrast. The pinned hashes hold
 * the exact notes of one seed, so a change in the generator can show up here even when every
 * musical rule still holds.
 */
#include "GeneratorTestSupport.h"

#include "form/BaseMelodyGenerator.h"
#include "form/ContrastingMelodies.h"
#include "form/MelodyScore.h"
#include "form/ScaleType.h"
#include "model/NoteLine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using cantabel::test::notesHash;

// Eight bars of 4/4 in D major, two notes a bar.
Melody sparseMelody()
{
    Melody m;
    m.root = 2;
    m.scale = 0;
    const int pitches[] = { 62, 66, 69, 66, 67, 71, 69, 62 };
    for (int i = 0; i < 16; ++i)
    {
        Note n;
        // The last eight notes repeat the first eight an octave higher: i = 0 gives 62 and i = 8
        // gives 74.
        n.pitch = pitches[i % 8] + (i >= 8 ? 12 : 0);
        n.start = i * 960;
        n.length = 960;
        m.notes.push_back (n);
    }
    return m;
}

// Adds nothing to its base; it gives the cases below their suite name.
class ContrastingMelodies : public cantabel::test::FreshLearnedStyle
{
};
} // namespace

TEST_F (ContrastingMelodies, NothingFromOneNoteOrNoCount)
{
    Melody one;
    one.notes.push_back (Note{});
    EXPECT_TRUE (generateContrastingMelodies (one, 4, 1u, 2).empty());
    EXPECT_TRUE (generateContrastingMelodies (Melody{}, 4, 1u, 2).empty());
    // The last argument is the number of themes wanted. Zero and negative counts give an empty
    // list even for a usable melody.
    EXPECT_TRUE (generateContrastingMelodies (sparseMelody(), 4, 1u, 0).empty());
    EXPECT_TRUE (generateContrastingMelodies (sparseMelody(), 4, 1u, -3).empty());
}

TEST_F (ContrastingMelodies, SameMelodyAndSeedGiveTheSameThemes)
{
    const auto melody = sparseMelody();
    const auto themes = generateContrastingMelodies (melody, 4, 0xC0FFEEu, 2);
    ASSERT_EQ (themes.size(), 2u);
    EXPECT_EQ (generateContrastingMelodies (melody, 4, 0xC0FFEEu, 2), themes);
    // The two seeds differ only in their lowest bit, and that must be enough to change the result.
    EXPECT_NE (generateContrastingMelodies (melody, 4, 0xC0FFEFu, 2), themes);
    EXPECT_NE (themes[0], themes[1]);
    // The first theme does not depend on how many follow it.
    EXPECT_EQ (generateContrastingMelodies (melody, 4, 0xC0FFEEu, 1).front(), themes[0]);
    EXPECT_EQ (generateContrastingMelodies (melody, 4, 0xC0FFEEu, 3).size(), 3u);
    // Pinned: the themes of a stored melody must not move between versions.
    EXPECT_EQ (notesHash (themes[0]), 1226015873u);
    EXPECT_EQ (notesHash (themes[1]), 1740319751u);
}

TEST_F (ContrastingMelodies, ThemesKeepTheKeyScaleAndMetre)
{
    struct Case
    {
        int root, scale, num, den;
        int tonic; // expected
    };
    // A root is folded into one octave, so 14 is expected to give tonic 2.
    const Case cases[] = {
        { 2, 0, 4, 4, 2 }, { 9, 1, 3, 4, 9 }, { 14, 2, 6, 8, 2 }, { 7, 3, 2, 2, 7 }, { -1, 0, 4, 4, 2 }
    }; // no root: the key is detected, D major
    for (const auto& c : cases)
    {
        auto melody = sparseMelody();
        // The notes stay those of the 4/4 melody in D. With a root given, the themes must follow
        // these fields and not the pitches.
        melody.root = c.root;
        melody.scale = c.scale;
        melody.timeNum = c.num;
        melody.timeDen = c.den;
        const auto themes = generateContrastingMelodies (melody, 4, 99u, 2);
        ASSERT_EQ (themes.size(), 2u);
        const auto intervals = scaleIntervals (c.scale);
        // Ticks in a bar at 480 a quarter: 3/4 and 6/8 both give 1440, 2/2 gives 1920.
        const int bar = 480 * c.num * 4 / c.den;
        for (const auto& theme : themes)
        {
            for (const auto& n : theme)
            {
                // The % operator keeps the sign of a negative difference, so 12 is added before
                // the second modulo: -1 becomes degree 11, not -1.
                const int degree = (((n.pitch - c.tonic) % 12) + 12) % 12;
                ASSERT_NE (std::find (intervals.begin(), intervals.end(), degree), intervals.end())
                    << "root " << c.root << " pitch " << n.pitch;
            }
            EXPECT_EQ ((theme.back().pitch - c.tonic) % 12, 0);
            EXPECT_EQ (theme.back().length, bar);
            EXPECT_EQ (notesEnd (theme) % bar, 0) << c.num << "/" << c.den;
        }
    }
}

TEST_F (ContrastingMelodies, PhraseLengthFollowsTheMelody)
{
    struct Case
    {
        int notes, noteLength;
        int64_t bars; // of each theme
    };
    // 4/4: up to 2 bars give 2-bar themes, under 6 give 4, longer give 8.
    const Case cases[] = { { 4, 480, 2 }, { 8, 480, 2 }, { 9, 480, 4 }, { 20, 480, 4 }, { 12, 960, 8 } };
    // Nine notes of 480 pass two bars by one beat, hence 4-bar themes; twelve of 960 fill exactly
    // six bars, the first length to give 8.
    for (const auto& c : cases)
    {
        Melody melody;
        melody.root = 0;
        for (int i = 0; i < c.notes; ++i)
        {
            Note n;
            n.pitch = 60 + (i * 2) % 12;
            n.start = i * c.noteLength;
            n.length = c.noteLength;
            melody.notes.push_back (n);
        }
        for (const auto& theme : generateContrastingMelodies (melody, 4, 5u, 2))
            EXPECT_EQ (notesEnd (theme), c.bars * 1920) << c.notes << " notes of " << c.noteLength;
    }
}

TEST_F (ContrastingMelodies, ThemesContrastWithTheMelody)
{
    // Two notes a bar is the sparse class: the first theme is dense, and its
    // contrast with the melody beats that of the melody's own kind of line.
    const auto melody = sparseMelody();
    const auto themes = generateContrastingMelodies (melody, 4, 31337u, 2);
    ASSERT_EQ (themes.size(), 2u);
    EXPECT_GT (themes[0].size(), melody.notes.size());

    BaseMelodySettings alike;
    alike.tonic = 2;
    alike.phraseBars = 8;
    alike.density = 0;
    alike.contourMode = 0;
    double alikeContrast = 0.0;
    // Averages twenty lines, each adding a twentieth, so that one unusually close or distant line
    // does not decide the comparison.
    for (uint32_t seed = 0; seed < 20; ++seed)
        alikeContrast += melodicContrast (generateBaseMelody (alike, seed * 7919u, 480, 6), melody.notes, 1920) / 20.0;
    EXPECT_GT (melodicContrast (themes[0], melody.notes, 1920), alikeContrast);
    for (const auto& theme : themes)
        EXPECT_GT (melodicContrast (theme, melody.notes, 1920), 0.2);
}
