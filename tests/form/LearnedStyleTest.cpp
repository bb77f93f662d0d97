/*
 * Checks how pairs of notes become interval and duration counts, how probabilities and a weight
 * are read from those counts, and how they survive a trip through text. Everything goes through
 * one style object shared by the whole process, so the tests teach, read and load it in turn and
 * the fixture empties it around them. Calls build on each other: a second learnStyleFromNotes adds
 * to what the first left behind.
 */
#include "TestSupport.h"

#include "form/LearnedStyle.h"

#include <clocale>
#include <cstdio>
#include <unistd.h>

namespace
{
// Counts or a disabled flag left by one test would change what the next one reads, so the style is
// enabled and emptied on both sides of a test.
class LearnedStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        learnedStyle().enabled = true;
        resetLearnedStyle();
    }
    void TearDown() override
    {
        // The comma-decimal test switches LC_NUMERIC for the whole process and returns without
        // restoring it, also when an assertion ends it early.
        std::setlocale (LC_NUMERIC, "C");
        learnedStyle().enabled = true;
        resetLearnedStyle();
    }
};

NoteList steps (std::initializer_list<int> pitches, int gap = 480, int length = 480)
{
    NoteList out;
    int t = 0;
    for (int p : pitches)
    {
        out.push_back ({ p, t, length });
        t += gap;
    }
    return out;
}

// A comma-decimal locale: the system's when installed, else one compiled
// into a folder of this process's own.
bool useCommaDecimalLocale (const juce::File& dir)
{
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr)
        return true;
    dir.createDirectory();
    const auto target = dir.getChildFile ("de_DE.UTF-8").getFullPathName();
    const auto command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    // localedef may report failure for mere warnings after it has written the locale, so a
    // non-zero status counts only when the output folder is missing as well.
    if (std::system (command.toRawUTF8()) != 0 && !dir.getChildFile ("de_DE.UTF-8").isDirectory())
        return false;
    ::setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    return std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}
} // namespace

TEST_F (LearnedStyleTest, LearnsIntervalsAndValuesOfConsecutivePairs)
{
    learnStyleFromNotes (steps ({ 60, 62, 60 }), 480);
    auto& s = learnedStyle();
    EXPECT_EQ (learnedStyleCount(), 2);
    // Rows are the pitch class of the first note and columns the interval plus 7, so -7 to 7 fill
    // columns 0 to 14. C to D lands in [0][9], D back to C in [2][5].
    EXPECT_EQ (s.intervalCounts[0][2 + 7], 1.0);
    EXPECT_EQ (s.intervalCounts[2][-2 + 7], 1.0);
    EXPECT_EQ (s.pitchClassTotals[0], 1.0);
    EXPECT_EQ (s.pitchClassTotals[2], 1.0);
    EXPECT_EQ (s.valueTransitions[2][2], 2.0);

    // Two notes, a shared onset or a leap beyond a fifth teach nothing.
    learnStyleFromNotes (steps ({ 60, 62 }), 480);
    learnStyleFromNotes (steps ({ 60, 62, 64 }, 0), 480);
    learnStyleFromNotes (steps ({ 60, 68, 60 }), 480);
    EXPECT_EQ (learnedStyleCount(), 2);

    // Value classes read at 480 per quarter: at 960 an eighth is class 1.
    resetLearnedStyle();
    learnStyleFromNotes (steps ({ 60, 61, 62 }, 480, 480), 960);
    EXPECT_EQ (s.valueTransitions[1][1], 2.0);
    EXPECT_EQ (learnedValueClass (120, 480), 0);
    EXPECT_EQ (learnedValueClass (121, 480), 1);
    EXPECT_EQ (learnedValueClass (961, 480), 4);
}

TEST_F (LearnedStyleTest, ProbabilitiesNeedFourObservations)
{
    learnStyleFromNotes (steps ({ 60, 62, 60, 62, 60, 62 }), 480); // C->D three times
    // Three observations from C are one short of the four needed, so the answer is 0 although all
    // of them went to D.
    EXPECT_EQ (intervalProbability (60, 2), 0.0);
    learnStyleFromNotes (steps ({ 48, 50, 52 }), 480);
    // Four C->D out of four from C: min(1, 4 * 4 / 4).
    EXPECT_EQ (intervalProbability (72, 2), 1.0);
    EXPECT_EQ (intervalProbability (-12, 2), 1.0); // pitch classes wrap below zero
    EXPECT_EQ (intervalProbability (60, 3), 0.0);
    EXPECT_EQ (intervalProbability (60, -12), 0.0); // reads the -7 column

    // Seven quarter-to-quarter transitions: 3 * 7 / 7 caps at 1.
    EXPECT_EQ (durationTransitionProbability (480, 480, 480), 1.0);
    EXPECT_EQ (durationTransitionProbability (480, 240, 480), 0.0);
    EXPECT_EQ (durationTransitionProbability (0, 0, 480), 0.0); // class 0 row is empty

    learnedStyle().enabled = false;
    EXPECT_EQ (intervalProbability (72, 2), 0.0);
    EXPECT_EQ (durationTransitionProbability (480, 480, 480), 0.0);
    EXPECT_EQ (learnedStyleWeight(), 0.0);
}

TEST_F (LearnedStyleTest, WeightGrowsWithPairsUpTo60Percent)
{
    struct Case
    {
        int pairs;
        double weight;
    };
    for (const auto c : { Case{ 0, 0.0 }, Case{ 60, 0.1 }, Case{ 360, 0.6 }, Case{ 500, 0.6 } })
    {
        resetLearnedStyle();
        if (c.pairs > 0)
        {
            NoteList notes;
            // A line of n + 1 notes makes n pairs, hence <=. The weight is pairs / 600 capped at
            // 0.6: 60 pairs give 0.1, 360 reach the cap and 500 stay there.
            for (int i = 0; i <= c.pairs; ++i)
                notes.push_back ({ 60 + (i % 2), i * 480, 480 });
            learnStyleFromNotes (notes, 480);
        }
        EXPECT_EQ (learnedStyleCount(), c.pairs);
        EXPECT_NEAR (learnedStyleWeight(), c.weight, 1e-12) << c.pairs;
    }
}

TEST_F (LearnedStyleTest, TextFormOfAnEmptyStyle)
{
    std::string expected = "A1 1 0";
    // After the tag, the enabled flag and the pair count come 12 x 15 interval counts and 5 x 5
    // value transitions, 205 numbers with three decimals.
    for (int i = 0; i < 205; ++i)
        expected += " 0.000";
    EXPECT_EQ (saveLearnedStyle(), expected);
}

TEST_F (LearnedStyleTest, TextReadsBackTheSameInACommaDecimalLocale)
{
    learnStyleFromNotes (steps ({ 60, 62, 64, 62, 60, 67, 65, 64, 62, 60 }, 240, 200), 480);
    // Brings D to six observations and E to four, so the probabilities compared below are not all
    // zero.
    learnStyleFromNotes (steps ({ 62, 64, 62, 64, 62, 64 }), 480);
    auto& s = learnedStyle();
    s.valueTransitions[4][3] = 2.5; // a fraction, as an older project may hold
    const auto text = saveLearnedStyle();

    std::vector<double> before;
    for (int pitch = 60; pitch < 72; ++pitch)
        for (int interval = -7; interval <= 7; ++interval)
            before.push_back (intervalProbability (pitch, interval));
    const double weightBefore = learnedStyleWeight();

    const auto localeDir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("cantabel-locale-" + juce::String ((int) ::getpid()));
    const bool comma = useCommaDecimalLocale (localeDir);
    if (comma)
    {
        char probe[32];
        std::snprintf (probe, sizeof (probe), "%.1f", 2.5);
        ASSERT_STREQ (probe, "2,5"); // the locale really is active
    }
    EXPECT_EQ (saveLearnedStyle(), text); // the writer asks no locale
    EXPECT_NE (text.find (" 2.500"), std::string::npos);
    EXPECT_EQ (text.find (','), std::string::npos);

    // Emptied first, so a load that did nothing could not pass. If a comma locale was found it is
    // still active here, and a parser that followed it would stop at the point in 2.500.
    resetLearnedStyle();
    loadLearnedStyle (text);
    EXPECT_EQ (saveLearnedStyle(), text);
    EXPECT_EQ (s.valueTransitions[4][3], 2.5);
    std::vector<double> after;
    for (int pitch = 60; pitch < 72; ++pitch)
        for (int interval = -7; interval <= 7; ++interval)
            after.push_back (intervalProbability (pitch, interval));
    EXPECT_EQ (after, before);
    EXPECT_EQ (learnedStyleWeight(), weightBefore);
    localeDir.deleteRecursively();
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale here; checked in the C locale only";
}

TEST_F (LearnedStyleTest, LoadRefusesOtherTagsAndEmptiesOnBadNumbers)
{
    learnStyleFromNotes (steps ({ 60, 62, 64, 65, 67 }), 480);
    const auto learned = saveLearnedStyle();

    loadLearnedStyle ("B1 1 5 1.000");
    loadLearnedStyle ("");
    EXPECT_EQ (saveLearnedStyle(), learned);

    std::string full = "A1 0 9";
    for (int i = 0; i < 205; ++i)
        full += i == 7 ? " 4.000" : " 0.000";
    struct Case
    {
        std::string text;
        int64_t count;
        bool enabled;
    };
    // The enabled flag is taken over even when the numbers are refused, which is why "A1 0 5" ends
    // disabled with count 0. Cutting six characters from full removes exactly one " 0.000".
    const Case cases[] = {
        { "A1 1 5 x", 0, true },
        { "A1 0 5", 0, false },                         // numbers missing
        { full.substr (0, full.size() - 6), 0, false }, // one number short
        { full + " sobra", 9, false },                  // trailing words are not read
        { full, 9, false },
        { "A1 1 5 -1.000", 0, true }, // not a count
        { "A1 1 5 nan", 0, true },
        { "A1 1,5 1.000", 0, true },
    };
    for (const auto& c : cases)
    {
        learnStyleFromNotes (steps ({ 60, 62, 64, 65, 67 }), 480);
        loadLearnedStyle (c.text);
        EXPECT_EQ (learnedStyleCount(), c.count) << c.text.substr (0, 24);
        EXPECT_EQ (learnedStyle().enabled.load(), c.enabled) << c.text.substr (0, 24);
        learnedStyle().enabled = true;
    }
    // The loaded row keeps its total: 4 observations of -0 from pitch class 0.
    loadLearnedStyle (full);
    // The loaded flag is 0, and a disabled style answers probabilities with 0.
    learnedStyle().enabled = true;
    // The text carries no totals: 4.0 is the sum of the row just read, and min(1, 4 * 4 / 4) then
    // gives the probability of 1.
    EXPECT_EQ (learnedStyle().pitchClassTotals[0], 4.0);
    EXPECT_EQ (intervalProbability (0, 0), 1.0);
}
