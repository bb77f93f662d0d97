/*
 * Computes the loudness, levelling, limiting and correlation figures of a measure pass. The
 * loudness functions slide a window over the 100 ms block powers, gate the window means absolutely
 * and then relative to what is left, and convert to LUFS at the end. The gain and forecast
 * functions are pure and work on the resulting levels and peaks. The correlation meter instead
 * keeps running state across audio blocks: prepareCorrelation sets its window length for the
 * sample rate before updateCorrelation is fed, and meanCorrelation sums up the windows so far.
 */
#include "plugins/master/PassStatistics.h"

#include "balance/libdsp/Biquad.h"
#include "balance/libdsp/LoudnessUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The windows above the absolute gate of -70 LUFS.
std::vector<double> absolutelyGated (const std::vector<double>& windows)
{
    std::vector<double> gated;
    for (double w : windows)
        if (powerToLufs (w) > -70.0)
            gated.push_back (w);
    return gated;
}

// Takes the mean of powers, not of decibels, as loudness averaging requires. An empty list gives 0
// rather than a division by zero.
double meanOf (const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / (double) values.size();
}
} // namespace

std::vector<double> slidingBlockMeans (const std::vector<double>& powers, int n)
{
    std::vector<double> means;
    if (n < 1 || (int) powers.size() < n)
        return means;
    means.reserve (powers.size() - (size_t) n + 1);
    double sum = 0.0;
    for (int i = 0; i < (int) powers.size(); ++i)
    {
        sum += powers[(size_t) i];
        if (i >= n)
            sum -= powers[(size_t) (i - n)];
        // Adding and subtracting gathers rounding errors over a long pass, so the sum is rebuilt
        // from its window every 1024 blocks.
        if (i % 1024 == 0)
        {
            sum = 0.0;
            for (int j = std::max (0, i - n + 1); j <= i; ++j)
                sum += powers[(size_t) j];
        }
        // After loud blocks leave the window, rounding can put the sum slightly below zero, and a
        // negative power has no logarithm.
        if (i >= n - 1)
            means.push_back (std::max (sum, 0.0) / n);
    }
    return means;
}

double gatedIntegratedLoudness (const std::vector<double>& powers)
{
    const auto gated = absolutelyGated (slidingBlockMeans (powers, 4));
    if (gated.empty())
        return notANumber;
    // The second gate sits 10 LU under the mean of the windows that passed the first. If they
    // average -14 LUFS, windows at -24 or below drop out, so pauses do not pull the result down.
    const double relative = powerToLufs (meanOf (gated)) - 10.0;
    std::vector<double> kept;
    for (double w : gated)
        if (powerToLufs (w) > relative)
            kept.push_back (w);
    return kept.empty() ? notANumber : powerToLufs (meanOf (kept));
}

double loudnessRange (const std::vector<double>& powers)
{
    const auto gated = absolutelyGated (slidingBlockMeans (powers, 30));
    if (gated.size() < 2)
        return notANumber;
    // The range gate is wider than the loudness gate, 20 LU, so quiet passages still count towards
    // the range.
    const double relative = powerToLufs (meanOf (gated)) - 20.0;
    std::vector<double> levels;
    for (double w : gated)
        if (const double l = powerToLufs (w); l > relative)
            levels.push_back (l);
    if (levels.size() < 2)
        return notANumber;
    std::sort (levels.begin(), levels.end());
    const double last = (double) (levels.size() - 1);
    // Nearest rank without interpolation: of 21 sorted levels, index 19 minus index 2.
    return levels[(size_t) std::lround (last * 0.95)] - levels[(size_t) std::lround (last * 0.10)];
}

std::vector<double> computeBarGains (const std::vector<double>& loudness)
{
    const size_t n = loudness.size();
    std::vector<double> result (n, 0.0);
    std::vector<double> finite;
    for (double l : loudness)
        if (std::isfinite (l))
            finite.push_back (l);
    if (finite.empty())
        return result;
    std::sort (finite.begin(), finite.end());
    // With an even count this is the upper of the two middle values.
    const double median = finite[finite.size() / 2];
    std::vector<double> raw (n, 0.0);
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite (loudness[i]))
            raw[i] = std::clamp (median - loudness[i], -3.0, 3.0) / 2.0;
    // Loudness -20, -14, -13 has the median -14, so raw is 1.5 (6 dB clamped to 3, then halved), 0
    // and -0.5. Smoothing gives 1.125, 0.25 and -0.375. At the ends a bar stands in for its
    // missing neighbour; a neighbour without a loudness counts as 0 and pulls the gain towards
    // none.
    for (size_t i = 0; i < n; ++i)
    {
        if (!std::isfinite (loudness[i]))
            continue;
        const double before = i > 0 ? raw[i - 1] : raw[i];
        const double after = i + 1 < n ? raw[i + 1] : raw[i];
        result[i] = (2.0 * raw[i] + before + after) / 4.0;
    }
    return result;
}

double neededGain (double out, double pre, double target)
{
    if (!std::isfinite (out))
        return 0.0;
    // When the limiter takes off more than 1 dB, the output hardly follows the gain, so the level
    // before it is used. Output -10, pre-limiter -8 and target -14 give -6 dB, not -4.
    if (std::isfinite (pre) && pre > out + 1.0)
        return target - pre;
    return target - out;
}

std::pair<double, double> forecastLimiting (const std::vector<float>& peaks, double gain, double ceiling)
{
    double largest = 0.0;
    int considered = 0, over = 0;
    for (float p : peaks)
    {
        // Written as a negated comparison so that a NaN peak is skipped together with the quiet
        // blocks.
        if (!(p >= -60.0f))
            continue;
        // Peaks -3, -1 and -70 with gain 3 and ceiling -1 give excesses of 1 and 3 dB. The result
        // is 3 and a share of 0.5, since exactly 1 dB does not count as over and the quiet block
        // is not considered.
        const double excess = p + gain - ceiling;
        largest = std::max (largest, excess);
        ++considered;
        if (excess > 1.0)
            ++over;
    }
    return { largest, considered > 0 ? (double) over / considered : 0.0 };
}

bool monoWarning (double mean, double worst)
{
    return mean < 0.2 || worst < 0.0;
}

void prepareCorrelation (CorrelationMeter& m, double sampleRate)
{
    // A partly filled window is dropped, as its sums belong to the old length.
    resetCorrelation (m);
    m.windowLength = std::max (1, (int) std::lround (0.4 * designRate (sampleRate)));
}

void resetCorrelation (CorrelationMeter& m)
{
    m.sumLR = m.sumLL = m.sumRR = 0.0;
    m.filled = 0;
    // Starting at 1 means that silence, or no signal yet, raises no mono warning.
    m.latest = m.worst = 1.0;
    m.sumOfWindows = 0.0;
    m.windows = 0;
}

void updateCorrelation (CorrelationMeter& m, const float* left, const float* right, int samples)
{
    if (left == nullptr || right == nullptr)
        return;
    for (int i = 0; i < samples; ++i)
    {
        const double l = left[i], r = right[i];
        m.sumLR += l * r;
        m.sumLL += l * l;
        m.sumRR += r * r;
        // Windows run on across calls, so the host's block size does not affect the result.
        if (++m.filled < m.windowLength)
            continue;
        // Both channels need a mean square above 1e-7. Quieter windows are not judged: the
        // quotient would be noise or 0 / 0, and latest keeps its previous value.
        const double quiet = m.windowLength * 1e-7;
        if (m.sumLL > quiet && m.sumRR > quiet)
        {
            const double c = m.sumLR / std::sqrt (m.sumLL * m.sumRR);
            m.latest = c;
            m.sumOfWindows += c;
            ++m.windows;
            m.worst = std::min (m.worst, c);
        }
        m.sumLR = m.sumLL = m.sumRR = 0.0;
        m.filled = 0;
    }
}

double meanCorrelation (const CorrelationMeter& m)
{
    return m.windows > 0 ? m.sumOfWindows / m.windows : 1.0;
}
