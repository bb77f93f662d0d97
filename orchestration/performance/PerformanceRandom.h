#pragma once

// Draws of the performance rendering, from raw 32-bit Mersenne Twister
// outputs only, so every platform renders the same piece.

#include <cstdint>
#include <random>

// -n..n; no draw for n <= 0.
int32_t uniformInt (std::mt19937& generator, int32_t n);
// -1..1.
double uniformSigned (std::mt19937& generator);
// Box-Muller from two draws, the first one for the radius.
double gaussian (std::mt19937& generator, double sigma);
// Redrawn at most 8 more times while beyond the limit, then clamped and rounded.
int32_t truncatedGaussian (std::mt19937& generator, double sigma, double limit);

// Seeds of the per-part generators.
inline uint32_t partTimingSeed (int part)
{
    return (uint32_t) (part + 1) * 104729u;
}

inline uint32_t partIntonationSeed (int part)
{
    return (uint32_t) (part + 1) * 7919u;
}
