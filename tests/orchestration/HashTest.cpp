#include "orchestration/Hash.h"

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
