/*
 * Measures third-octave levels by averaging the power spectra of overlapping frames.
 * pushFftSamples fills a buffer per channel; a full frame is windowed, transformed and added to
 * the power sums, and its later half starts the next one. fftBandLevels only reads those sums, so
 * it can be called between pushes. prepareFftAnalyser has to come first; resetFftAnalyser starts a
 * new measurement without allocating.
 */
#include "plugins/dsp/FftAnalyser.h"

#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{
FftAnalyser::AlignedBuffer alignedFloats (int count)
{
    // aligned_alloc wants a multiple of the alignment, so 5 floats, 20 bytes, become 32. A null
    // result is passed on, and pushFftSamples then takes no samples.
    const size_t bytes = ((size_t) count * sizeof (float) + 31) / 32 * 32;
    auto* p = static_cast<float*> (std::aligned_alloc (32, bytes));
    if (p != nullptr)
        std::fill (p, p + count, 0.0f);
    return FftAnalyser::AlignedBuffer (p);
}

void accumulateFrame (FftAnalyser& a)
{
    constexpr int n = FftAnalyser::frameSize;
    for (int c = 0; c < a.channelCount; ++c)
    {
        const float* in = a.buffers[(size_t) c].get();
        for (int i = 0; i < n; ++i)
            a.work[(size_t) i] = { in[i] * a.window[(size_t) i], 0.0 };
        fftInPlace (a.work.data(), n, a.twiddles.data());
        // The input is real, so the bins above the middle mirror those below and are left out; the
        // factor 2 in fftBandLevels makes up for them.
        for (int j = 0; j < FftAnalyser::binCount; ++j)
            a.power[(size_t) j] += std::norm (a.work[(size_t) j]);
    }
    // Counts once per frame, not per channel; the channels enter the average through channelCount.
    ++a.frames;
}
} // namespace

void FftAnalyser::AlignedFree::operator() (float* p) const
{
    std::free (p);
}

void prepareFftAnalyser (FftAnalyser& a, double sampleRate)
{
    constexpr int n = FftAnalyser::frameSize;
    a.sampleRate = designRate (sampleRate);
    a.window.resize ((size_t) n);
    a.windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n and not n - 1 makes the window periodic; its squares add up to 3/8 n =
        // 3072.
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / n);
        a.window[(size_t) i] = w;
        a.windowPower += w * w;
    }
    for (auto& buffer : a.buffers)
        buffer = alignedFloats (n);
    a.power.assign ((size_t) FftAnalyser::binCount, 0.0);
    a.work.assign ((size_t) n, {});
    a.twiddles = fftTwiddles (n);
    a.fill = 0;
    a.frames = 0;
    a.channelCount = 1;
}

void resetFftAnalyser (FftAnalyser& a)
{
    a.channelCount = 1;
    a.fill = 0;
    a.frames = 0;
    std::fill (a.power.begin(), a.power.end(), 0.0);
}

void pushFftSamples (FftAnalyser& a, const float* const* channels, int channelCount, int n)
{
    if (channelCount < 1 || channels == nullptr || !a.buffers[0] || !a.buffers[1] || a.work.empty())
        return;
    // Keep the count the same between resets: fftBandLevels divides the power of all frames by the
    // last one given.
    a.channelCount = std::min (channelCount, 2);
    for (int c = 0; c < a.channelCount; ++c)
        if (channels[c] == nullptr)
            return;
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < a.channelCount; ++c)
        {
            // A non-finite sample would sit in the power sums until the next reset.
            const float x = channels[c][i];
            a.buffers[(size_t) c][(size_t) a.fill] = std::isfinite (x) ? x : 0.0f;
        }
        if (++a.fill == FftAnalyser::frameSize)
        {
            accumulateFrame (a);
            for (auto& buffer : a.buffers)
                std::copy (buffer.get() + FftAnalyser::hopSize, buffer.get() + FftAnalyser::frameSize, buffer.get());
            // Half a frame is already there, so frames end after 8192, 12288, 16384 samples and so
            // on.
            a.fill = FftAnalyser::hopSize;
        }
    }
}

LevelArray fftBandLevels (const FftAnalyser& a, double offsetDb)
{
    LevelArray levels;
    levels.fill (-100.0);
    if (a.frames < 1 || a.power.size() < (size_t) FftAnalyser::binCount || a.windowPower <= 0.0)
        return levels;
    const double delta = a.sampleRate / FftAnalyser::frameSize;
    // By Parseval the squared bins add up to frameSize times the energy of the windowed frame,
    // which is about windowPower times the mean square. Dividing by both, and by frames and
    // channels, leads back to a mean square.
    const double scale = 2.0 / (a.windowPower * FftAnalyser::frameSize * (double) a.frames * a.channelCount);
    // Half a third-octave each way, 1.1225: a centre of 1000 Hz gives a band from 891 to 1122 Hz.
    const double edge = std::pow (2.0, 1.0 / 6.0);
    for (int band = 0; band < levelBandCount; ++band)
    {
        const double centre = thirdOctaveCentre (band);
        const double low = centre / edge, high = centre * edge;
        double sum = 0.0;
        for (int j = 1; j < FftAnalyser::binCount; ++j)
        {
            const double binLow = (j - 0.5) * delta, binHigh = (j + 0.5) * delta;
            if (binLow >= high)
                break;
            if (binHigh <= low)
                continue;
            // A bin is delta wide, 5.86 Hz at 48000, and one that crosses a band edge counts by
            // the share of its width inside.
            const double overlap = std::min (binHigh, high) - std::max (binLow, low);
            sum += overlap / delta * a.power[(size_t) j];
        }
        const double p = scale * sum;
        levels[(size_t) band] = p <= 1e-20 ? -100.0 : 10.0 * std::log10 (p) + offsetDb;
    }
    return levels;
}

std::vector<std::complex<double>> fftTwiddles (int count)
{
    std::vector<std::complex<double>> table ((size_t) std::max (count / 2, 1));
    for (int j = 0; j < count / 2; ++j)
        table[(size_t) j] = std::polar (1.0, -2.0 * std::numbers::pi * j / count);
    return table;
}

void fftInPlace (std::complex<double>* x, int count, const std::complex<double>* twiddles)
{
    if (count < 2)
        return;
    // Sorts into bit-reversed order: j counts along with i but carries from the top bit down. With
    // 8 points, i = 1, 2, 3 meet j = 4, 2, 6; the test i < j keeps a pair from being swapped back.
    for (int i = 1, j = 0; i < count; ++i)
    {
        int bit = count >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (int length = 2; length <= count; length <<= 1)
    {
        const int half = length / 2;
        // The table is made for the full count, so shorter stages skip through it: with 8 points,
        // length 2 uses entry 0, length 4 entries 0 and 2, length 8 all four.
        const int stride = count / length;
        for (int start = 0; start < count; start += length)
            for (int k = 0; k < half; ++k)
            {
                const auto t = twiddles[(size_t) (k * stride)] * x[start + k + half];
                // Comes first, because the next line overwrites the x[start + k] it needs.
                x[start + k + half] = x[start + k] - t;
                x[start + k] += t;
            }
    }
}
