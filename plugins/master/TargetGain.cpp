#include "plugins/master/TargetGain.h"

#include "plugins/master/PassStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The glue's mean reduction in block i at a gain change of delta, between
// the forecast offsets; past the last offset it stays at the last one's.
double glueAt (const std::vector<float>& glue, size_t block, double delta)
{
    constexpr int offsets = GlueForecast::offsets;
    const float* r = glue.data() + block * (size_t) offsets;
    const double position = std::clamp (-delta / GlueForecast::step, 0.0, (double) (offsets - 1));
    const int low = std::min ((int) position, offsets - 2);
    const double fraction = position - low;
    return r[low] + (r[low + 1] - r[low]) * fraction;
}
} // namespace

double forecastOutputLoudness (const PassResult& pass, double delta, double ceilingDb)
{
    const size_t n = pass.outputPowers.size();
    if (n == 0 || pass.preLimiterPowers.size() != n || pass.blockPeaks.size() != n ||
        pass.glueReductions.size() != n * (size_t) GlueForecast::offsets)
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> powers (n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        const double out = pass.outputPowers[i], pre = pass.preLimiterPowers[i];
        if (!std::isfinite (out) || !std::isfinite (pre) || pre <= 0.0)
            continue;
        // How far the level before the limiter moves.
        const double shift = delta + glueAt (pass.glueReductions, i, 0.0) - glueAt (pass.glueReductions, i, delta);
        // The limiter took `loss` dB off this block; it takes one dB less for
        // every dB its peaks come down, spread over the block as now. (A block
        // can come out louder than it went in: the limiter's delay moves a
        // little of the next block into it.)
        const double loss = out > 0.0 ? 10.0 * std::log10 (pre / out) : 0.0;
        const double excess = std::max ((double) pass.blockPeaks[i] - ceilingDb, loss);
        const double lossThen = loss > 0.0 ? loss * std::clamp (1.0 + shift / excess, 0.0, 1.0) : loss;
        powers[i] = pre * std::pow (10.0, (shift - lossThen) / 10.0);
    }
    return gatedIntegratedLoudness (powers);
}

double gainToTarget (const PassResult& pass, double target, double ceilingDb)
{
    const double simple = neededGain (pass.integratedOutput, pass.integratedPreLimiter, target);
    if (!(simple < 0.0) || !std::isfinite (forecastOutputLoudness (pass, 0.0, ceilingDb)))
        return simple;
    // The forecast rises with the gain: halve the interval around the target.
    double low = -48.0, high = 0.0;
    if (forecastOutputLoudness (pass, low, ceilingDb) > target)
        return low;
    for (int step = 0; step < 40 && high - low > 0.001; ++step)
    {
        const double middle = (low + high) / 2.0;
        const double loudness = forecastOutputLoudness (pass, middle, ceilingDb);
        // Nothing over the gates is quieter than any target.
        if (std::isfinite (loudness) && loudness > target)
            high = middle;
        else
            low = middle;
    }
    return (low + high) / 2.0;
}
