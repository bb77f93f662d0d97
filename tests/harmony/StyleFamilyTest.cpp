/*
 * Pins the two style lookups, harmonicFamily and isClassicalStyle, for styles 0 to 22 and for some
 * numbers outside that range.
 */
#include "harmony/StyleFamily.h"

#include <gtest/gtest.h>

TEST (StyleFamily, FamiliesAndClassicalStyles)
{
    const int families[23] = { 0, 0, 1, 1, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 4, 4, 3, 4, 4, 4, 4, 4 };
    for (int style = 0; style < 23; ++style)
        EXPECT_EQ (harmonicFamily (style), families[style]) << style;
    // Numbers past the table fall into family 4 rather than failing.
    EXPECT_EQ (harmonicFamily (23), 4);
    EXPECT_EQ (harmonicFamily (1000), 4);

    for (int style = -1; style < 24; ++style)
    {
        const bool classical = style == 1 || style == 6 || style == 11 || style == 12 || style == 13;
        EXPECT_EQ (isClassicalStyle (style), classical) << style;
    }
}
