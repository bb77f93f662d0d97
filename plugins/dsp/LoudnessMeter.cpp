/*
 * Turns incoming audio into momentary, short-term and integrated loudness and a held peak. A call
 * is cut into pieces that end on block boundaries; the energy of a piece goes to the open block
 * and, during playback, also to the integrated sums. A full block becomes one mean square in the
 * ring, and both window values are averages over that ring. The filter, block and ring have no
 * lock, so prepare must not overlap process; results cross threads only through the atomics.
 */
#include "plugins/dsp/LoudnessMeter.h"

#include "balance/libdsp/Biquad.h"
#include "balance/libdsp/LoudnessUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
// Filter states outside the published range must never reach the editor.
void publish (std::atomic<float>& target, double value)
{
    // A NaN or an infinity leaves the previously published value standing.
    if (std::isfinite (value))
        target.exchange ((float) value);
}
} // namespace

void LoudnessMeter::prepare (double sampleRate, int inputChannels)
{
    designKWeighting (filter, sampleRate, std::min (std::max (inputChannels, 1), maxChannels));
    const long length = std::lround (0.1 * designRate (sampleRate));
    blockLength = length < 2 ? 1 : (int) length;
    ring.fill (0.0);
    ringIndex = 0;
    ringFill = 0;
    blockEnergy = 0.0;
    blockFilled = 0;
}

void LoudnessMeter::process (const float* const* channels, int channelCount, int n, bool playing)
{
    if (n < 1 || channels == nullptr)
        return;
    const int c = std::clamp (channelCount, 0, maxChannels);
    // Only the step from stopped to playing restarts the sums, so the last integrated value stays
    // readable after a stop.
    if (playing && !wasPlaying)
    {
        integratedEnergy = 0.0;
        integratedSamples = 0;
    }
    wasPlaying = playing;

    // Pointers into the block for each chunk: at most eight, on the stack.
    std::array<const float*, maxChannels> chunk{};
    int done = 0;
    while (done < n)
    {
        // With 4800-sample blocks, 4700 samples already held and 512 arriving, the first piece is
        // 100 samples and closes the block; the second is 412.
        const int length = std::min (std::max (blockLength - blockFilled, 1), n - done);
        for (int ch = 0; ch < c; ++ch)
            chunk[(size_t) ch] = channels[ch] != nullptr ? channels[ch] + done : nullptr;
        // Multiplying the mean by its length gives an energy, so pieces of unequal size add up
        // with their true weight.
        const double energy = length * kWeightedMeanSquare (filter, chunk.data(), c, length);
        if (playing)
        {
            integratedEnergy += energy;
            integratedSamples += length;
        }
        blockEnergy += energy;
        blockFilled += length;
        if (blockFilled >= blockLength)
            closeBlock();
        done += length;
    }
    if (integratedSamples > 0)
        publish (integrated, powerToLufs (integratedEnergy / (double) integratedSamples));
    publishPeak (channels, c, n);
}

void LoudnessMeter::closeBlock()
{
    ring[(size_t) ringIndex] = blockEnergy / blockFilled;
    ringIndex = (ringIndex + 1) % ringSize;
    ringFill = std::min (ringFill + 1, ringSize);
    blockEnergy = 0.0;
    blockFilled = 0;
    // Four blocks span 400 ms and the full ring 3 s; before that many exist, the mean covers those
    // there are.
    publish (momentary, powerToLufs (meanOfNewest (4)));
    publish (shortTerm, powerToLufs (meanOfNewest (ringSize)));
}

double LoudnessMeter::meanOfNewest (int count) const
{
    return meanOfNewestInRing (ring.data(), ringSize, ringIndex, ringFill, count);
}

double meanOfNewestInRing (const double* ring, int size, int next, int fill, int count)
{
    const int used = std::min (fill, count);
    if (used < 1 || size < 1)
        return 0.0;
    double sum = 0.0;
    // Adding size keeps the index from going negative: with next 1 and size 30, i = 3 reads slot
    // 28.
    for (int i = 1; i <= used; ++i)
        sum += ring[(size_t) ((next - i + size) % size)];
    return sum / used;
}

void LoudnessMeter::publishPeak (const float* const* channels, int channelCount, int n)
{
    float largest = 0.0f;
    for (int ch = 0; ch < channelCount; ++ch)
    {
        const float* in = channels[ch];
        if (in == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
        {
            // Not-finite samples are not a peak: the comparison skips NaN, the bound skips infinities.
            const float a = std::fabs (in[i]);
            if (a > largest && a <= 3.4028234e38f)
                largest = a;
        }
    }
    // A largest sample of 0.5 gives about -6 dB; silence skips the logarithm, which would be minus
    // infinity.
    const float level = largest > 0.0f ? (float) std::max (20.0 * std::log10 ((double) largest), -120.0) : -120.0f;
    const float held = peak.load();
    if (level > held)
        peak.exchange (level);
}
