#include "form/BarMap.h"
#include "orchestration/development/ThemeVariations.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

using cantabel::test::namedPlan;

namespace
{

// Half notes on C and E over the whole plan.
NoteList halfNotes (const BarMap& map, int pitchLow = 60)
{
    NoteList line;
    const int end = barStartTick (map, (int) map.barStarts.size());
    for (int t = 0, k = 0; t < end; t += 960, ++k)
    {
        Note n;
        n.pitch = pitchLow + (k % 2) * 4;
        n.start = t;
        n.length = 960;
        n.velocity = 90;
        line.push_back (n);
    }
    return line;
}

// Notes starting inside [from, to).
std::vector<Note> within (const NoteList& line, int from, int to)
{
    std::vector<Note> out;
    for (const auto& n : line)
        if (n.start >= from && n.start < to)
            out.push_back (n);
    return out;
}

Melody melodyIn (int num, int den)
{
    Melody m;
    m.timeNum = num;
    m.timeDen = den;
    return m;
}
} // namespace

TEST (DevelopmentVariations, ThreeVariationsFigureTheSecondInTheCellos)
{
    const auto plan = namedPlan ({ { "Tema", 4 }, { "V1", 4 }, { "V2", 4 }, { "V3", 4 } }, "Tema y variaciones 40");
    const auto map = buildBarMap (plan, 480, 4, 4);
    const auto melody = melodyIn (4, 4);

    auto guide = halfNotes (map);
    buildThemeVariations (guide, plan, map, 0, melody, false);
    // The theme stays; V1 and V3 are figured; V2 stays plain in the guide.
    EXPECT_EQ (within (guide, 0, 4 * 1920).size(), 8u);
    EXPECT_GT (within (guide, 4 * 1920, 5 * 1920).size(), 2u);
    EXPECT_EQ (within (guide, 8 * 1920, 12 * 1920).size(), 8u);
    // V1's last bar (the one before V2) stays.
    EXPECT_EQ (within (guide, 7 * 1920, 8 * 1920).size(), 2u);
    // V3: four notes per beat, its fourth bar (index 3, also its last) plain.
    EXPECT_EQ (within (guide, 12 * 1920, 13 * 1920).size(), 16u);
    EXPECT_EQ (within (guide, 15 * 1920, 16 * 1920).size(), 2u);

    auto cellos = halfNotes (map, 40);
    buildThemeVariations (cellos, plan, map, 0, melody, true);
    const auto v2 = within (cellos, 8 * 1920, 11 * 1920);
    EXPECT_EQ (v2.size(), 3u * 4u * 3u);
    for (const auto& n : v2)
    {
        EXPECT_GE (n.pitch, 36);
        EXPECT_LE (n.pitch, 64);
        EXPECT_EQ (n.length, 160);
    }
    EXPECT_EQ (within (cellos, 0, 8 * 1920).size(), 16u);
}

TEST (DevelopmentVariations, TwoVariationsAreNoSet)
{
    const auto plan = namedPlan ({ { "Tema", 4 }, { "V1", 4 }, { "V2", 4 } }, "Tema y variaciones 40");
    const auto map = buildBarMap (plan, 480, 4, 4);
    auto guide = halfNotes (map);
    buildThemeVariations (guide, plan, map, 0, melodyIn (4, 4), false);
    EXPECT_EQ (within (guide, 8 * 1920, 9 * 1920).size(), 12u); // V2: three per beat
    auto cellos = halfNotes (map, 40);
    const auto before = cellos;
    buildThemeVariations (cellos, plan, map, 0, melodyIn (4, 4), true);
    EXPECT_EQ (cellos, before);
}

TEST (DevelopmentVariations, CadenzasAndMetres)
{
    // Another form figures only its cadenza, four per beat, in the guide.
    const auto plan = namedPlan ({ { "A", 4 }, { "Cadenza", 3 } }, "Concierto");
    const auto map = buildBarMap (plan, 480, 4, 4);
    auto guide = halfNotes (map);
    buildThemeVariations (guide, plan, map, 0, melodyIn (4, 4), false);
    EXPECT_EQ (within (guide, 0, 4 * 1920).size(), 8u);
    EXPECT_EQ (within (guide, 4 * 1920, 6 * 1920).size(), 32u);
    EXPECT_EQ (within (guide, 6 * 1920, 7 * 1920).size(), 2u);

    // 6/8 at 480: a beat of 720, V1 writes two notes of 360 in it.
    const auto eight = namedPlan ({ { "Tema", 2 }, { "V1", 2 } }, "Tema y variaciones 40");
    const auto map8 = buildBarMap (eight, 480, 6, 8);
    NoteList line;
    for (int t = 0; t < 4 * 1440; t += 720)
        line.push_back (Note{ 62, t, 720, 90, 16 });
    buildThemeVariations (line, eight, map8, 0, melodyIn (6, 8), false);
    const auto v1 = within (line, 2 * 1440, 3 * 1440);
    ASSERT_EQ (v1.size(), 4u);
    for (const auto& n : v1)
        EXPECT_EQ (n.length, 360);

    // A subdivision shorter than division / 12 is left alone.
    Melody tiny = melodyIn (2, 8);
    tiny.ppq = 2;
    const auto tinyMap = buildBarMap (plan, 2, 2, 8);
    NoteList sparse = { Note{ 60, 4 * 2, 2, 90, 16 } };
    const auto untouched = sparse;
    buildThemeVariations (sparse, plan, tinyMap, 0, tiny, false);
    EXPECT_EQ (sparse, untouched);
}

TEST (DevelopmentVariations, PentatonicAndNegativeSeeds)
{
    const auto plan =
        namedPlan ({ { "Tema", 4 }, { "V1", 4 }, { "V2", 4 }, { "V13", 4 } }, "Tema y variaciones 40", -5);
    const auto map = buildBarMap (plan, 480, 4, 4);
    Melody m = melodyIn (4, 4);
    m.scale = 3; // a five-note scale figures too
    auto guide = halfNotes (map);
    buildThemeVariations (guide, plan, map, 0, m, false);
    EXPECT_GT (within (guide, 4 * 1920, 5 * 1920).size(), 2u);
    for (size_t i = 1; i < guide.size(); ++i)
    {
        EXPECT_LT (guide[i - 1].start, guide[i].start);
        EXPECT_LE (guide[i - 1].start + guide[i - 1].length, guide[i].start);
    }
}
