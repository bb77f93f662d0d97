/*
 * Turns a stereo signal down while its power lies above a threshold, and picks the settings for a
 * track. compressBlock follows the mean square of both channels together, derives a wanted
 * reduction in dB, glides towards it and applies one gain to both sides. The smoothing factors
 * depend on settings and sample rate, so changes to either go through the two setters;
 * prepareCompressor also clears the running state.
 */
#include "plugins/dsp/Compressor.h"

#include "balance/libdsp/Biquad.h"
#include "export/libdsp/PartFamilies.h"

#include <algorithm>
#include <cmath>

namespace
{
double smoothing (double ms, double floorMs, double fs)
{
    // Step of a one-pole follower that covers about 63 % of a jump in the given time: 5 ms at
    // 48000 Hz are 240 samples and give 0.00416. The floor keeps a time of 0 from dividing by
    // zero.
    return 1.0 - std::exp (-1.0 / (std::max (ms, floorMs) * 0.001 * fs));
}

void computeCoefficients (Compressor& c)
{
    c.detector = smoothing (c.settings.window, 0.1, c.sampleRate);
    c.attack = smoothing (c.settings.attack, 0.1, c.sampleRate);
    c.release = smoothing (c.settings.release, 1.0, c.sampleRate);
}

// Not-finite samples leave as silence and never reach the detector.
double finiteOrZero (float x)
{
    return std::isfinite (x) ? (double) x : 0.0;
}
} // namespace

void setCompressorParams (Compressor& c, const CompressorSettings& settings)
{
    // meanSquare and reduction are left alone, so new settings glide in during playback without a
    // jump in gain.
    c.settings = settings;
    computeCoefficients (c);
}

void prepareCompressor (Compressor& c, double sampleRate)
{
    c.sampleRate = designRate (sampleRate);
    c.meanSquare = 0.0;
    c.reduction = 0.0;
    computeCoefficients (c);
}

void compressBlock (Compressor& c, float* left, float* right, int n, double* levels)
{
    if (left == nullptr || right == nullptr)
        return;
    // After switching off, blocks still run with a target of 0 until the reduction has died away;
    // only then are samples left untouched.
    if (!c.settings.on && c.reduction < 1e-4)
    {
        c.reduction = 0.0;
        return;
    }
    const double k = 1.0 - 1.0 / std::max (c.settings.ratio, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const double l = finiteOrZero (left[i]), r = finiteOrZero (right[i]);
        c.meanSquare += ((r * r + l * l) / 2.0 - c.meanSquare) * c.detector;
        double target = 0.0;
        if (c.settings.on)
        {
            // The 1e-20 holds silence at -200 dB instead of minus infinity.
            const double over = 10.0 * std::log10 (c.meanSquare + 1e-20) - c.settings.threshold;
            // At ratio 2, k is 0.5: 4 dB over asks for 2 dB, while 10 dB over asks for 5 and is
            // cut to a maximum of 3.
            target = std::clamp (over * k, 0.0, std::max (c.settings.maximum, 0.0));
            if (levels != nullptr)
                levels[i] = over;
        }
        c.reduction += (target - c.reduction) * (target > c.reduction ? c.attack : c.release);
        const double g = std::pow (10.0, -c.reduction / 20.0);
        left[i] = (float) (g * l);
        right[i] = (float) (g * r);
    }
}

CompressorSettings trackCompressorSettings (int profile, int track, double levelDb)
{
    CompressorSettings s;
    if ((profile != 1 && profile != 2) || track < 0 || track > 134 || !std::isfinite (levelDb))
        return s;
    // The 135 tracks repeat the same 45 parts three times, so track 50 has the family of part 5.
    const int family = partMixFamily (track % 45);
    if (family == 2)
    {
        s.attack = 20.0;
        s.release = 150.0;
    }
    else if (family == 3)
    {
        s.attack = 10.0;
        s.release = 100.0;
    }
    else
        return s;
    s.on = true;
    s.ratio = family == 2 ? 1.5 : 2.0;
    // A levelDb of -30 puts the threshold at -24. Both families reach their maximum 6 dB above it:
    // 2 dB at ratio 1.5 and 3 dB at ratio 2.
    s.threshold = levelDb + 6.0;
    s.maximum = family == 2 ? 2.0 : 3.0;
    return s;
}
