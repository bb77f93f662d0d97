/*
 * Runs the glue's gain computer at nine lowered levels beside the real compressor and averages
 * what each would take off. Feeding moves the followers and adds to energy-weighted sums; taking
 * turns the sums into means and clears them, while the followers run on into the next block.
 */
#include "plugins/master/GlueForecast.h"

#include <algorithm>

void resetGlueForecast (GlueForecast& f)
{
    f.reduction.fill (0.0);
    f.weighted.fill (0.0);
    f.energy = 0.0;
}

void feedGlueForecast (GlueForecast& f, const Compressor& glue, const double* energies, const double* levels, int n)
{
    // The compressor's own gain computer, on a lowered level; the followers
    // side by side, so that their chains of dependent steps overlap.
    constexpr int offsets = GlueForecast::offsets;
    const double k = 1.0 - 1.0 / std::max (glue.settings.ratio, 1.0);
    const double most = std::max (glue.settings.maximum, 0.0);
    std::array<double, offsets> r = f.reduction, sums{};
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double e = energies[i], level = levels[i];
        for (int m = 0; m < offsets; ++m)
        {
            // With ratio 1.5, k is 1/3: a level 6 dB over the threshold asks for 2 dB at offset 0
            // and 1 dB at offset 1, where the level reads 3 dB lower.
            const double target = std::clamp ((level + glueForecastOffset (m)) * k, 0.0, most);
            r[(size_t) m] += (target - r[(size_t) m]) * (target > r[(size_t) m] ? glue.attack : glue.release);
            sums[(size_t) m] += e * r[(size_t) m];
        }
        energy += e;
    }
    f.reduction = r;
    for (int m = 0; m < offsets; ++m)
        f.weighted[(size_t) m] += sums[(size_t) m];
    f.energy += energy;
}

void takeGlueForecast (GlueForecast& f, float* reductions)
{
    for (int m = 0; m < GlueForecast::offsets; ++m)
        reductions[m] = (float) (f.energy > 0.0 ? f.weighted[(size_t) m] / f.energy : f.reduction[(size_t) m]);
    f.weighted.fill (0.0);
    f.energy = 0.0;
}
