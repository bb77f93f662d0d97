/*
 * Holds the integer mix and the noise derived from it to fixed values, so that any change in their
 * results shows up, even one that still looks random.
 */
#include "model/Hash.h"

#include <gtest/gtest.h>

TEST (HashMix32, KnownValues)
{
    // Values worked out by hand from the mix's five steps, modulo 2^32.
    struct Case
    {
        uint32_t in, out;
    };
    const Case cases[] = {
        { 0u, 0u },
        { 1u, 1753845952u },
        { 2u, 3507691905u },
        { 0x9E3779B1u, 1834104592u },
        { 0xFFFFFFFFu, 1734902346u },
        { 12345u, 2435775735u },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hashMix32 (c.in), c.out) << c.in;
}

TEST (HashNoise, FixedValuesInRange)
{
    // Reference values from an independent implementation of the same mix.
    struct Case
    {
        uint32_t a, b, c;
        double expected;
    };
    // The negative arguments wrap modulo 2^32, so -7 goes in as 4294967289. The comparison allows
    // only a few rounding steps, so results must have these four decimals.
    const Case cases[] = {
        { 0, 0, 0, 0.0114 },
        { 1, 2, 3, 0.6833 },
        { 7, 1, 0, 0.8498 },
        { 15, 3, 12, 0.9131 },
        { (uint32_t) -1, 5, (uint32_t) -7, 0.9114 },
        { 123456, 7, 9, 0.1358 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (hashNoise (c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
    for (uint32_t j = 0; j < 2000; ++j)
    {
        // Three differently moving arguments check the half-open range: 0 may occur, 1 may not.
        const double v = hashNoise (j * 7 + 1, j % 4, j);
        EXPECT_GE (v, 0.0);
        EXPECT_LT (v, 1.0);
    }
}
