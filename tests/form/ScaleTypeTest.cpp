/*
 * Checks the scale functions against a table of types, and the list of scale names against both
 * interface languages. The first test takes ids 0 to 13 and -1 through intervals, minor flag and
 * parallel scale. The second switches the shared language setting, so it has to put Spanish back
 * before it ends.
 */
#include "form/ScaleType.h"

#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

TEST (ScaleType, EveryTableRow)
{
    struct Row
    {
        ScaleType type;
        std::vector<int32_t> intervals;
        bool minor;
        // A ScaleType id, or -1 for none. The relation need not run both ways: 7 gives 1, but 1
        // gives 0.
        int32_t parallel;
    };
    // Ids 13 and -1 lie outside the 13 named scales. Both fall back to the major intervals with no
    // parallel, unlike type 0, whose parallel is 1.
    const Row rows[] = {
        { 0, { 0, 2, 4, 5, 7, 9, 11 }, false, 1 },
        { 1, { 0, 2, 3, 5, 7, 8, 10 }, true, 0 },
        { 2, { 0, 2, 3, 5, 7, 8, 11 }, true, 0 },
        { 3, { 0, 2, 4, 7, 9 }, false, 4 },
        { 4, { 0, 3, 5, 7, 10 }, true, 3 },
        { 5, { 0, 2, 3, 5, 7, 9, 10 }, false, 6 },
        { 6, { 0, 2, 4, 5, 7, 9, 10 }, false, 5 },
        { 7, { 0, 2, 4, 6, 7, 9, 11 }, false, 1 },
        { 8, { 0, 1, 3, 5, 7, 8, 10 }, true, 0 },
        { 9, { 0, 2, 3, 5, 7, 9, 11 }, true, 0 },
        { 10, { 0, 3, 5, 6, 7, 10 }, true, -1 },
        { 11, { 0, 2, 4, 6, 8, 10 }, false, -1 },
        { 12, { 0, 2, 3, 5, 6, 8, 9, 11 }, false, -1 },
        { 13, { 0, 2, 4, 5, 7, 9, 11 }, false, -1 },
        { -1, { 0, 2, 4, 5, 7, 9, 11 }, false, -1 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        EXPECT_EQ (scaleIntervals (r.type), r.intervals);
        EXPECT_EQ (isMinorScale (r.type), r.minor);
        EXPECT_EQ (parallelScale (r.type), r.parallel);
    }
}

TEST (ScaleType, NamesFollowTheInterfaceLanguageExceptTwo)
{
    const std::vector<std::string> spanish{ "Mayor",
                                            "Menor natural",
                                            "Menor armonica",
                                            "Pentatonica mayor",
                                            "Pentatonica menor",
                                            "Dorico",
                                            "Mixolidio",
                                            "Lidio",
                                            "Frigio",
                                            "Menor melodica",
                                            "Blues",
                                            "Whole tone",
                                            "Octatonica" };
    setEnglishActive (false);
    EXPECT_EQ (scaleTypeNames(), spanish);

    setEnglishActive (true);
    const auto english = scaleTypeNames();
    std::vector<std::string> translated;
    // tr has to run while English is active, so the expected names are built before the switch
    // back.
    for (const auto& name : spanish)
        translated.push_back (tr (name.c_str()));
    // Spanish comes back before the ASSERT below, which leaves the test at once on failure and
    // would otherwise leave English on for later tests.
    setEnglishActive (false);
    ASSERT_EQ (english.size(), 13u);
    for (size_t i = 0; i < spanish.size(); ++i)
        if (i != 10 && i != 11)
            EXPECT_EQ (english[i], translated[i]) << i;
    EXPECT_EQ (english[10], "Blues");
    EXPECT_EQ (english[11], "Whole tone");
}
