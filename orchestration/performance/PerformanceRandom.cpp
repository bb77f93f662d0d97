/*
 * Turns raw generator outputs into uniform and normal draws. Each draw advances the caller's
 * generator, so the number and order of calls decide what later calls return.
 */
#include "orchestration/performance/PerformanceRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int32_t uniformInt (std::mt19937& generator, int32_t n)
{
    if (n <= 0)
        return 0;
    // Computed in 64 bits so that a large n cannot overflow. With n = 3 the remainders 0..6 become
    // -3..3.
    const auto span = (uint64_t) 2 * (uint64_t) n + 1;
    return (int32_t) ((int64_t) ((uint64_t) generator() % span) - n);
}

double uniformSigned (std::mt19937& generator)
{
    return (double) generator() / 4294967295.0 * 2.0 - 1.0;
}

double gaussian (std::mt19937& generator, double sigma)
{
    // Separate statements fix which draw becomes the radius. The + 1 below keeps the logarithm
    // finite when u1 is 0.
    const auto u1 = (double) generator();
    const auto u2 = (double) generator();
    return sigma * std::sqrt (-2.0 * std::log ((u1 + 1.0) / 4294967297.0)) *
           std::cos (2.0 * std::numbers::pi * u2 / 4294967296.0);
}

int32_t truncatedGaussian (std::mt19937& generator, double sigma, double limit)
{
    double value = gaussian (generator, sigma);
    for (int retry = 0; retry < 8 && std::abs (value) > limit; ++retry)
        value = gaussian (generator, sigma);
    return (int32_t) std::lround (std::clamp (value, -limit, limit));
}
