/*
 * Pins the text form of a FormPlan: one record per section, joined by semicolons, with fields
 * parted by vertical strokes. Fixed examples settle field order, defaults, clamping, skipped
 * records and escaped names. A random test then checks that what is read lies in range and
 * survives another write and read. The last test covers the limit on the bars of all sections
 * together.
 */
#include "form/FormPlanText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

TEST (FormPlanText, WritesTenFieldsPerSection)
{
    FormPlan plan;
    // makeSection takes level before key, but the text writes key before level: B goes in as 12,
    // 2, -5 and comes out as 12|-5|2.
    auto a = makeSection ("A", 8, 1, 0);
    auto b = makeSection ("B", 12, 2, -5);
    b.soloPart = 11;
    b.dynamics = 4;
    b.tempo = 96;
    b.meterNum = 7;
    b.meterDen = 8;
    b.modeChange = 2;
    b.phraseLengths = { 4, 8 }; // not part of the text
    plan.sections = { a, b };
    plan.name = "kept elsewhere";
    // The whole string is compared, so writing the phrase lengths or the plan name would fail
    // here, as would a separator after the last record.
    EXPECT_EQ (formPlanToText (plan), "A|8|0|1|-1|0|0|0|0|0;B|12|-5|2|11|4|96|7|8|2");
    EXPECT_EQ (formPlanToText (FormPlan{}), "");
}

TEST (FormPlanText, EmptyTextGivesTheEmptyPlan)
{
    const auto plan = formPlanFromText ("");
    EXPECT_TRUE (plan.sections.empty());
    EXPECT_TRUE (plan.name.empty());
    EXPECT_EQ (plan.climaxPosition, -1.0);
    EXPECT_EQ (plan.endingKind, 0);
    EXPECT_FALSE (plan.fixedTempo);
}

TEST (FormPlanText, ReadsOddInputSafely)
{
    struct Case
    {
        const char* text;
        std::vector<Section> expected;
    };
    // Takes key before level, in the order of the text, and swaps them for makeSection.
    const auto sec = [] (const char* name, int bars, int key, int level, int solo, int dyn = 0, int tempo = 0,
                         int num = 0, int den = 0, int mode = 0)
    {
        Section s = makeSection (name, bars, level, key);
        s.soloPart = solo;
        s.dynamics = dyn;
        s.tempo = tempo;
        s.meterNum = num;
        s.meterDen = den;
        s.modeChange = mode;
        return s;
    };
    // Most numbers are clamped to the nearest limit: 0 bars become 1 and key -99 becomes -12. A
    // solo part outside -1 to 44 becomes -1 instead. A field without digits counts as 0, so bars
    // then rise to 1 while the solo part stays 0.
    const Case cases[] = {
        // Five fields, every number out of range; later fields default.
        { "X|200|99|7|3", { sec ("X", 200, 12, 2, 3) } },
        { "X|0|-99|-1|44|9|999|40|40|9", { sec ("X", 1, -12, 0, 44, 6, 240, 32, 32, 2) } },
        // Fewer than five fields, empty records and stray separators are skipped.
        { "A|8|0|1;B|8|0|1|-1", { sec ("B", 8, 0, 1, -1) } },
        { ";;A|8|0|1|-1;", { sec ("A", 8, 0, 1, -1) } },
        // Fields beyond the tenth are ignored.
        { "A|8|0|1|-1|2|100|3|4|1|77|x", { sec ("A", 8, 0, 1, -1, 2, 100, 3, 4, 1) } },
        // Leading blanks, signs, trailing junk, no digits at all.
        { "A| 16x|  -3|+2|5abc", { sec ("A", 16, -3, 2, 5) } },
        { "A|abc|?|.|", { sec ("A", 1, 0, 0, 0) } },
        // Solo parts outside the catalogue read as none.
        { "A|8|0|1|45;B|8|0|1|-7;C|8|0|1|99999999999999999999",
          { sec ("A", 8, 0, 1, -1), sec ("B", 8, 0, 1, -1), sec ("C", 8, 0, 1, -1) } },
        // Numbers far past 64 bits saturate instead of overflowing.
        { "A|99999999999999999999999|-99999999999999999999|1|0", { sec ("A", maxSectionBars, -12, 1, 0) } },
        // A fitted form's long sections are read back whole.
        { "Solos|160|0|2|-1", { sec ("Solos", 160, 0, 2, -1) } },
        { "Intro|100000|0|0|-1", { sec ("Intro", maxSectionBars, 0, 0, -1) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formPlanFromText (c.text).sections, c.expected) << c.text;
}

TEST (FormPlanText, NamesSurviveTheirSeparators)
{
    // A name ending in a backslash is the hard case, since the separator written after it could be
    // read as escaped. The empty name shows that a blank first field does not get a record
    // skipped.
    const std::vector<std::string> names{ "A;B",     "x|y", "a\\b", "ends\\", "\\;",      "\\\\|",
                                          "Año ñ ü", "",    "A'",   "|;|",    "back\\\\", "Tema\\|2" };
    FormPlan plan;
    for (const auto& n : names)
        plan.sections.push_back (makeSection (n, 4, 1, 0));
    const auto back = formPlanFromText (formPlanToText (plan));
    ASSERT_EQ (back.sections.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (back.sections[i].name, names[i]) << i;
    EXPECT_EQ (back.sections, plan.sections);
}

TEST (FormPlanText, OlderTextsWithBackslashesReadUnchanged)
{
    // A lone backslash before an ordinary character is no escape.
    const auto plan = formPlanFromText ("C:\\temp|8|0|1|-1");
    ASSERT_EQ (plan.sections.size(), 1u);
    EXPECT_EQ (plan.sections[0].name, "C:\\temp");
    // Writing leaves this backslash single too, so an escape that doubled each one would fail
    // here. The five absent fields come out as zeros.
    EXPECT_EQ (formPlanToText (plan), "C:\\temp|8|0|1|-1|0|0|0|0|0");
}

TEST (FormPlanText, AnyTextReadsIntoRangeAndIsAFixedPointOfWriteThenRead)
{
    const std::string alphabet = "0123456789|;\\- +xA\xc3\xb1\t";
    // The fixed seed and plain remainders, in place of a standard distribution, give the same
    // texts with every standard library.
    std::mt19937 engine (12345u);
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        const auto length = engine() % 60;
        for (uint32_t i = 0; i < length; ++i)
            text += alphabet[engine() % alphabet.size()];

        const auto plan = formPlanFromText (text);
        for (const auto& s : plan.sections)
        {
            ASSERT_GE (s.bars, 1) << text;
            ASSERT_LE (s.bars, maxSectionBars) << text;
            ASSERT_LE (std::abs (s.keyOffset), 12) << text;
            ASSERT_TRUE (s.level >= 0 && s.level <= 2) << text;
            ASSERT_TRUE (s.soloPart >= -1 && s.soloPart <= 44) << text;
            ASSERT_TRUE (s.dynamics >= 0 && s.dynamics <= 6) << text;
            ASSERT_TRUE (s.tempo >= 0 && s.tempo <= 240) << text;
            ASSERT_TRUE (s.meterNum >= 0 && s.meterNum <= 32) << text;
            ASSERT_TRUE (s.meterDen >= 0 && s.meterDen <= 32) << text;
            ASSERT_TRUE (s.modeChange >= 0 && s.modeChange <= 2) << text;
        }
        // Sections are compared rather than texts, because the first reading may drop records and
        // clamp numbers.
        ASSERT_EQ (formPlanFromText (formPlanToText (plan)).sections, plan.sections) << text;
    }
}

TEST (FormPlanText, TheWholeFormStopsAtThePiecesLargestLength)
{
    const auto repeated = [] (const std::string& record, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += (i > 0 ? ";" : "") + record;
        return text;
    };
    struct Case
    {
        std::string text;
        size_t sections;
        int32_t lastBars;
    };
    // The limit is 4096 bars: four sections of 1000 leave 96 for the fifth, while a 513th section
    // of 8 finds nothing left and is dropped, not kept with 0 bars.
    const Case cases[] = {
        { repeated ("A|4096|0|1|-1", 10000), 1, maxPieceBars },
        { repeated ("A|8|0|1|-1", 512), 512, 8 }, // exactly the largest piece
        { repeated ("A|8|0|1|-1", 513), 512, 8 }, // one section too many
        { repeated ("A|1000|0|1|-1", 5), 5, 96 }, // the last one shortened
        { repeated ("A|1|0|1|-1", 10000), (size_t) maxPieceBars, 1 },
    };
    for (const auto& c : cases)
    {
        const auto plan = formPlanFromText (c.text);
        // Each expected count is at least 1, so past this check back() has a section to return.
        ASSERT_EQ (plan.sections.size(), c.sections) << c.text.substr (0, 40);
        EXPECT_EQ (plan.sections.back().bars, c.lastBars);
        int64_t total = 0;
        for (const auto& s : plan.sections)
            total += s.bars;
        EXPECT_LE (total, maxPieceBars);
    }
}
