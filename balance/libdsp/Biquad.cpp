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
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
}

void designHighShelf (Biquad& filter, double sampleRate, double frequency, double gainDb)
{
    const double fs = designRate (sampleRate);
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
