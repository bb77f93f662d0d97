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

// The finishing mix of MurmurHash3, for choices drawn from a seed.
inline uint32_t avalanche32 (uint32_t h)
{
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    return h;
}

// A deterministic value in [0, 1) with four decimals from three small
// integers (seed, layer, step); the same on every run and platform.
inline double hashNoise (uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = hashMix32 (c + 0x27D4EB2Fu) ^ (b * 0x85EBCA77u);
    h = hashMix32 (h) ^ (a * 0x9E3779B1u);
    h = hashMix32 (h);
    return (double) (h % 10000u) / 10000.0;
}
