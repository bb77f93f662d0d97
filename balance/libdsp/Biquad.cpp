/*
 * Designs second-order filters and runs a chain of them over a buffer in place. The design
 * functions write only the five coefficients, already divided by a0, and leave the past samples x1
 * to y2 alone, so a redesign does not reset a running filter; clearBiquadState does that. The past
 * samples carry over from one processBiquads call to the next, so each audio stream needs its own
 * filters.
 */
#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void makePassThrough (Biquad& filter)
{
    filter.b0 = 1.0;
    filter.b1 = filter.b2 = filter.a1 = filter.a2 = 0.0;
}

void clearBiquadState (Biquad& filter)
{
    filter.x1 = filter.x2 = filter.y1 = filter.y2 = 0.0;
}

double designRate (double sampleRate)
{
    // A zero, negative or non-finite rate would spoil every coefficient through the division by
    // fs.
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
}

void designHighShelf (Biquad& filter, double sampleRate, double frequency, double gainDb)
{
    const double fs = designRate (sampleRate);
    // Dividing by 40 gives the square root of the linear gain, and the shelf reaches a squared: 12
    // dB makes a about 1.995 and the top gain about 3.98.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * std::min (frequency, 0.45 * fs) / fs;
    const double cosW = std::cos (w);
    const double twoSqrtAAlpha = std::sin (w) * std::sqrt (2.0) * std::sqrt (a);
    const double a0 = (a + 1.0) - (a - 1.0) * cosW + twoSqrtAAlpha;
    filter.b0 = a * ((a + 1.0) + (a - 1.0) * cosW + twoSqrtAAlpha) / a0;
    filter.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0;
    filter.b2 = a * ((a + 1.0) + (a - 1.0) * cosW - twoSqrtAAlpha) / a0;
    filter.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0;
    filter.a2 = ((a + 1.0) - (a - 1.0) * cosW - twoSqrtAAlpha) / a0;
}

namespace
{
double limitedOmega (double fs, double frequency)
{
    // The cap keeps the angle below half the sample rate: at 48000 Hz nothing is designed above
    // 21600 Hz.
    return 2.0 * std::numbers::pi * std::min (frequency, 0.45 * fs) / fs;
}
} // namespace

void designHighPass (Biquad& f, double sampleRate, double frequency, double q)
{
    const double fs = designRate (sampleRate);
    const double w = limitedOmega (fs, frequency);
    const double cosW = std::cos (w);
    // q must not be 0, as it divides here.
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    f.b0 = f.b2 = (1.0 + cosW) / 2.0 / a0;
    f.b1 = -(1.0 + cosW) / a0;
    f.a1 = -2.0 * cosW / a0;
    f.a2 = (1.0 - alpha) / a0;
}

void designPeaking (Biquad& f, double sampleRate, double frequency, double q, double gainDb)
{
    const double fs = designRate (sampleRate);
    const double w = limitedOmega (fs, frequency);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w) / (2.0 * q);
    // The gain at the centre is a squared. With 0 dB a is 1, both halves of the filter match and
    // the signal passes unchanged.
    const double a0 = 1.0 + alpha / a;
    f.b0 = (1.0 + alpha * a) / a0;
    f.b1 = f.a1 = -2.0 * std::cos (w) / a0;
    f.b2 = (1.0 - alpha * a) / a0;
    f.a2 = (1.0 - alpha / a) / a0;
}

void processBiquads (Biquad* filters, int count, float* samples, int n)
{
    if (count < 1 || samples == nullptr)
        return;
    for (int i = 0; i < n; ++i)
    {
        double x = samples[i];
        if (!std::isfinite (x))
        {
            // One NaN or infinity in the past samples would feed back into every later output, so
            // the whole chain is reset and this sample is silenced.
            for (int s = 0; s < count; ++s)
                clearBiquadState (filters[s]);
            samples[i] = 0.0f;
            continue;
        }
        for (int s = 0; s < count; ++s)
        {
            auto& f = filters[s];
            const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
            f.x2 = f.x1;
            f.x1 = x;
            f.y2 = f.y1;
            f.y1 = y;
            // The output of one filter is the input of the next, in double precision until the
            // last.
            x = y;
        }
        samples[i] = (float) x;
    }
}
