#pragma once

#include <cstdint>

// The 32-bit integer mix behind every deterministic choice of a generation;
// all arithmetic wraps modulo 2^32.
inline uint32_t hashMix32 (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
