/*
 * Splits each channel into third-octave bands with recursive filters and reports the mean square
 * of each band, summed over the channels. Initialisation sizes the bank and designs the
 * coefficients; after that, measuring changes only the filter memories, which carry over from one
 * call to the next so that consecutive blocks read as one signal. Clearing resets those memories
 * and keeps the design. Nothing here locks, so one bank must not be used from two threads at once.
 */
#include "plugins/dsp/ThirdOctaveBank.h"

#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr const char* bandNames[levelBandCount] = {
    "25 Hz",   "31,5 Hz",  "40 Hz",  "50 Hz",  "63 Hz",   "80 Hz",  "100 Hz", "125 Hz",   "160 Hz",  "200 Hz",
    "250 Hz",  "315 Hz",   "400 Hz", "500 Hz", "630 Hz",  "800 Hz", "1 kHz",  "1,25 kHz", "1,6 kHz", "2 kHz",
    "2,5 kHz", "3,15 kHz", "4 kHz",  "5 kHz",  "6,3 kHz", "8 kHz",  "10 kHz", "12,5 kHz",
};

void designBand (ThirdOctaveBank::Band& band, double fs, int k)
{
    const double c = bankBandCentre (k);
    // A centre too close to half the sample rate gets all-zero coefficients, so the band outputs
    // silence but keeps its index. At 44100 Hz the limit is 19845 Hz, which mutes the top band at
    // about 20159 Hz; at 48000 Hz the limit is 21600 Hz and it stays.
    if (0.45 * fs <= c)
    {
        band.b0 = band.b1 = band.b2 = band.a1 = band.a2 = 0.0;
        return;
    }
    const double w = 2.0 * std::numbers::pi * c / fs;
    // The divisor is twice the Q, here 4.318, which makes the band about a third of an octave
    // wide. Dividing the coefficients by 1 + alpha below gives a gain of one at the centre.
    const double alpha = std::sin (w) / 8.636;
    band.b0 = alpha / (1.0 + alpha);
    band.b1 = 0.0;
    band.b2 = -alpha / (1.0 + alpha);
    band.a1 = -2.0 * std::cos (w) / (1.0 + alpha);
    band.a2 = (1.0 - alpha) / (1.0 + alpha);
}

void clearBand (ThirdOctaveBank::Band& band)
{
    band.x1 = band.x2 = band.y1 = band.y2 = 0.0;
}

// Adds each band's sum of squared outputs to sums. The bands run side by
// side for every sample, so their independent recursions overlap. A
// non-finite sample counts as 0 and restarts every band of the channel, so
// it cannot stick.
void runChannel (ThirdOctaveBank::Channel& channel, const float* in, int n, double* sums)
{
    constexpr int k = bankBandCount;
    // One array per coefficient and per memory lets the compiler compute several bands at once in
    // the inner loop. The memories are copies, so they must be written back to the channel at the
    // end.
    alignas (32) double b0[k], b2[k], a1[k], a2[k], x1[k], x2[k], y1[k], y2[k], sum[k];
    for (int j = 0; j < k; ++j)
    {
        const auto& band = channel[(size_t) j];
        b0[j] = band.b0;
        b2[j] = band.b2;
        a1[j] = band.a1;
        a2[j] = band.a2;
        x1[j] = band.x1;
        x2[j] = band.x2;
        y1[j] = band.y1;
        y2[j] = band.y2;
        sum[j] = 0.0;
    }
    for (int i = 0; i < n; ++i)
    {
        double x = in[i];
        if (!std::isfinite (x))
        {
            x = 0.0;
            for (int j = 0; j < k; ++j)
                x1[j] = x2[j] = y1[j] = y2[j] = 0.0;
        }
        // b1 is 0 in every band.
        for (int j = 0; j < k; ++j)
        {
            const double y = b0[j] * x + b2[j] * x2[j] - a1[j] * y1[j] - a2[j] * y2[j];
            x2[j] = x1[j];
            x1[j] = x;
            y2[j] = y1[j];
            y1[j] = y;
            sum[j] += y * y;
        }
    }
    for (int j = 0; j < k; ++j)
    {
        auto& band = channel[(size_t) j];
        band.x1 = x1[j];
        band.x2 = x2[j];
        band.y1 = y1[j];
        band.y2 = y2[j];
        sums[j] += sum[j];
    }
}
} // namespace

double bankBandCentre (int band)
{
    return 1000.0 * std::pow (2.0, (band - 17) / 3.0);
}

double thirdOctaveCentre (int band)
{
    // The offset is one less than in bankBandCentre, so level band i has the centre of bank band i
    // + 1: band 16 here and band 17 there are both 1000 Hz.
    return 1000.0 * std::pow (2.0, (band - 16) / 3.0);
}

const char* thirdOctaveBandName (int band)
{
    return band >= 0 && band < levelBandCount ? bandNames[band] : "";
}

void initThirdOctaveBank (ThirdOctaveBank& bank, double sampleRate, int channelCount)
{
    bank.sampleRate = designRate (sampleRate);
    // Assigning fresh channels also drops the old filter memories, and at least one channel is
    // kept.
    bank.channels.assign ((size_t) std::max (channelCount, 1), {});
    for (auto& channel : bank.channels)
        for (int k = 0; k < bankBandCount; ++k)
            designBand (channel[(size_t) k], bank.sampleRate, k);
}

void clearBandStates (ThirdOctaveBank& bank)
{
    for (auto& channel : bank.channels)
        for (auto& band : channel)
            clearBand (band);
}

void thirdOctaveEnergies (ThirdOctaveBank& bank, const float* const* channels, int channelCount, int n, BandArray& out)
{
    fillBandArray (out);
    if (n < 1 || channels == nullptr)
        return;
    const int used = std::min (channelCount, (int) bank.channels.size());
    for (int c = 0; c < used; ++c)
    {
        // A null channel adds nothing to the sums, and its filters keep their memories unchanged.
        if (channels[c] == nullptr)
            continue;
        double sums[bankBandCount] = {};
        runChannel (bank.channels[(size_t) c], channels[c], n, sums);
        for (int k = 0; k < bankBandCount; ++k)
            out[(size_t) k] += sums[k] / n;
    }
}

void fillBandArray (BandArray& bands, double value)
{
    bands.fill (value);
}
