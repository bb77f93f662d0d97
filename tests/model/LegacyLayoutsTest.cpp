/*
 * Checks, from tables of cases, how part and track numbers stored in older layouts map to current
 * ones.
 */
#include "model/LegacyLayouts.h"

#include <gtest/gtest.h>

TEST (LegacyLayouts, OldPartNumbers)
{
    struct Case
    {
        int stored, version, expected;
    };
    // The version decides the mapping: 8 becomes 24 in version 0 but stays 8 in version 5. Version
    // -3 acts like 0.
    const Case cases[] = {
        { 8, 0, 24 },
        { 20, 0, 9 },
        { 9, 0, 9 },
        { 24, 0, 24 },
        { 7, 0, 8 },
        { 23, 0, 23 },
        { 9, 1, 24 },
        { 10, 1, 9 },
        { 24, 1, 23 },
        { 26, 2, 28 },
        { 27, 2, 30 },
        { 28, 2, 34 },
        { 29, 2, 29 },
        { 30, 3, 33 },
        { 29, 3, 35 },
        { 31, 3, 31 },
        { 10, 4, 10 },
        { 8, 5, 8 },
        { -1, 0, -1 },
        { 8, -3, 24 },
        { 8, 6, 8 },
        { 100, 0, 100 },
        { 2147483647, 1, 2147483647 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mapLegacyPartIndex (c.stored, c.version), c.expected) << c.stored << " in layout " << c.version;
}

TEST (LegacyLayouts, TrackNumbersOfStep36)
{
    struct Case
    {
        int stored, step, expected;
    };
    // A number is split by the step and rebuilt with 45: 80 = 2 x 36 + 8 becomes 2 x 45 + 8 = 98.
    // Steps of 0 and -5 change nothing, and a result too large for int gives -1.
    const Case cases[] = {
        { 40, 36, 49 }, { 80, 36, 98 }, { 40, 45, 40 }, { 40, 0, 40 },         { -3, 36, -3 },         { 35, 36, 35 },
        { 72, 36, 90 }, { 40, -5, 40 }, { 3, 1, 135 },  { 2147483647, 1, -1 }, { 2147483647, 36, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (remapTrackKey (c.stored, c.step), c.expected) << c.stored << " at step " << c.step;
}
