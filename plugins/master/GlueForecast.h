#pragma once

#include "plugins/dsp/Compressor.h"

#include <array>

// What the glue compressor would take off at lower gains. The detector is
// linear in the gain, so the glue at a gain lower by d dB is the same
// compressor reading its level d dB lower: one gain computer per offset,
// fed by the real detector, follows it exactly. Per measuring block each
// offset gives its energy-weighted mean reduction, from which "Ajustar al
// destino" predicts the loudness at a new gain. Audio thread.
struct GlueForecast
{
    static constexpr int offsets = 9;
    static constexpr double step = 3.0; // dB between offsets: 0, -3 .. -24

    std::array<double, offsets> reduction{}; // dB, the followers' current values
    std::array<double, offsets> weighted{};  // energy × reduction, summed
    double energy = 0.0;
};

// The offsets' gain in dB, 0 first.
constexpr double glueForecastOffset (int index)
{
    return -GlueForecast::step * index;
}

void resetGlueForecast (GlueForecast& forecast);
// One stretch of the glue: its input's mean square per sample (left and right
// as the detector takes them) and the detector's levels over the threshold.
void feedGlueForecast (GlueForecast& forecast, const Compressor& glue, const double* energies, const double* levels,
                       int n);
// The block's mean reductions in dB, then the sums cleared. A block without
// energy gives the followers' current values.
void takeGlueForecast (GlueForecast& forecast, float* reductions);
