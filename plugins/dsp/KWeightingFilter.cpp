/*
 * Measures the power of audio after a high shelf and a high-pass, channel by channel, and adds the
 * channels up. designKWeighting sets both sections for a sample rate and starts the states anew;
 * kWeightedMeanSquare then takes block after block, the states carrying the filters across the
 * borders. Blocks of one signal therefore have to come in order, with a channel staying at its
 * index.
 */
#include "plugins/dsp/KWeightingFilter.h"

#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Two cascaded sections over one channel, states held in registers. A
// non-finite sample would stay in the states for good: it counts as 0 and
// restarts the channel.
double filterChannel (const KWeightingFilter::Stage& s, const KWeightingFilter::Stage& h, KWeightingFilter::State& sa,
                      KWeightingFilter::State& ha, const float* in, int n)
{
    double sx1 = sa.x1, sx2 = sa.x2, sy1 = sa.y1, sy2 = sa.y2;
    double hx1 = ha.x1, hx2 = ha.x2, hy1 = ha.y1, hy2 = ha.y2;
    double sum = 0.0;
    const auto step = [&] (float sample)
    {
        double x = sample;
        if (!std::isfinite (x))
        {
            x = 0.0;
            sx1 = sx2 = sy1 = sy2 = hx1 = hx2 = hy1 = hy2 = 0.0;
        }
        const double y = s.b0 * x + s.b1 * sx1 + s.b2 * sx2 - s.a1 * sy1 - s.a2 * sy2;
        // The older value moves first, or the previous input would be lost before it is passed on.
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        const double z = h.b0 * y + h.b1 * hx1 + h.b2 * hx2 - h.a1 * hy1 - h.a2 * hy2;
        hx2 = hx1;
        hx1 = y;
        hy2 = hy1;
        hy1 = z;
        sum += z * z;
    };
    // Ten samples make two rounds of four and leave samples 8 and 9 to the second loop. The
    // samples still run strictly in order, as the recursion needs.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        step (in[i]);
        step (in[i + 1]);
        step (in[i + 2]);
        step (in[i + 3]);
    }
    for (; i < n; ++i)
        step (in[i]);
    sa = { sx1, sx2, sy1, sy2 };
    ha = { hx1, hx2, hy1, hy2 };
    return sum;
}
} // namespace

void designKWeighting (KWeightingFilter& filter, double sampleRate, int channels)
{
    const double fs = designRate (sampleRate);
    {
        // The tangent makes up for the frequency warping of the bilinear transform, so the corner
        // stays in place at other sample rates.
        const double k = std::tan (std::numbers::pi * 1681.974450955533 / fs);
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double q = 0.7071752369554196;
        const double a0 = 1.0 + k / q + k * k;
        // These coefficients give a gain of 1 at 0 Hz and vh, about 1.585 or 4 dB, at half the
        // sample rate.
        filter.shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                         2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double k = std::tan (std::numbers::pi * 38.13547087602444 / fs);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        // The numerator adds up to 0, which blocks a constant offset. It is not divided by a0, so
        // the gain at half the sample rate is a0, about 1.005 at 48000 Hz.
        filter.highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    const int count = std::max (channels, 1);
    filter.shelfStates.assign ((size_t) count, {});
    filter.highPassStates.assign ((size_t) count, {});
}

double kWeightedMeanSquare (KWeightingFilter& filter, const float* const* channels, int channelCount, int n)
{
    if (n < 1 || channelCount < 1 || channels == nullptr)
        return 0.0;
    // More channels than were designed for get fresh states, and those already running are kept.
    // Growing may allocate; passing the full channel count to designKWeighting beforehand avoids
    // it here.
    if ((size_t) channelCount > filter.shelfStates.size())
    {
        resizeFilterStates (filter.shelfStates, channelCount);
        resizeFilterStates (filter.highPassStates, channelCount);
    }
    double total = 0.0;
    // A null channel adds nothing and keeps its state. The result is a sum, not an average: two
    // channels of 0.1 give 0.2.
    for (int c = 0; c < channelCount; ++c)
        if (channels[c] != nullptr)
            total += filterChannel (filter.shelf, filter.highPass, filter.shelfStates[(size_t) c],
                                    filter.highPassStates[(size_t) c], channels[c], n) /
                     n;
    return total;
}

void resizeFilterStates (std::vector<KWeightingFilter::State>& states, int n)
{
    states.resize ((size_t) std::max (n, 0));
}

void freeKWeightingState (KWeightingFilter& filter)
{
    // The coefficients stay, so a later kWeightedMeanSquare call still works and begins with fresh
    // states.
    filter.shelfStates = {};
    filter.highPassStates = {};
}
