/*
 * Builds repeatable test signals and converts between amplitudes, powers and decibels for the DSP
 * tests. Nothing is kept between calls, so equal arguments give equal samples.
 */
#pragma once

#include "balance/libdsp/Biquad.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace cantabel::test
{
inline std::vector<float> sine (double frequency, double amplitude, double fs, int n, double phase = 0.0)
{
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / fs + phase));
    return out;
}

// Amplitudes take 20 dB per factor of ten: -20 dBFS gives 0.1.
inline double dbfsToAmplitude (double dbfs)
{
    return std::pow (10.0, dbfs / 20.0);
}

// A full-scale sine gives 0.5 over whole periods; an empty buffer gives 0 instead of dividing by
// zero.
inline double meanSquare (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? sum / n : 0.0;
}

// Pink noise from a seeded generator's raw outputs through Kellet's
// economy filter, scaled to the given RMS.
inline std::vector<float> pinkNoise (int n, double rms, uint32_t seed)
{
    std::mt19937 engine (seed);
    std::vector<double> raw ((size_t) n);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The engine yields 0 to 2^32 - 1, mapped here to -1 up to just below 1. Its raw outputs
        // are fixed by the C++ standard, unlike those of the library's distributions.
        const double white = engine() / 2147483648.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        raw[(size_t) i] = b0 + b1 + b2 + white * 0.1848;
    }
    double sum = 0.0;
    for (double v : raw)
        sum += v * v;
    // Measured over the whole buffer, so the filter's own gain cancels out.
    const double scale = rms / std::sqrt (sum / n);
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (raw[(size_t) i] * scale);
    return out;
}

// |H|^2 of a normalised biquad at a frequency.
inline double powerResponse (const Biquad& f, double fs, double frequency)
{
    // One sample of delay on the unit circle; a0 is taken as 1.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequency / fs);
    const auto num = f.b0 + f.b1 * z1 + f.b2 * z1 * z1;
    const auto den = 1.0 + f.a1 * z1 + f.a2 * z1 * z1;
    return std::norm (num) / std::norm (den);
}

inline double powerDb (double p)
{
    return 10.0 * std::log10 (p);
}
} // namespace cantabel::test
