/*
 * Masters a block in place: subsonic filter, smoothed gain, glue, a loudness measurement and the
 * limiter, in that order. Setup sizes the buffers and must come before processing, which does
 * nothing while there are no dry lines. Both processing paths run the same stages and advance the
 * same dry ring, so that a switch between them finds states and delay in step. New settings only
 * move the gain's goal; the gain itself glides there during processing.
 */
#include "plugins/master/MasterChain.h"

#include "balance/libdsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace
{
// The Qs of a fourth-order Butterworth high-pass: the two stages in series are 3 dB down at the
// cut-off, with no resonance above it.
constexpr double firstStageQ = 0.5411961;
constexpr double secondStageQ = 1.30656296;

CompressorSettings glueSettings (const MasterSettings& s)
{
    CompressorSettings c;
    if (s.glueOn)
    {
        c.on = true;
        // The threshold moves with the destination: a target of -14 LUFS puts it at -12.32.
        c.threshold = s.targetLufs + 4.0 - 2.32;
        c.ratio = 1.5;
        c.attack = 30.0;
        c.release = 300.0;
        c.maximum = 3.0;
        c.window = 50.0;
    }
    return c;
}

// One stage over the whole block, back into the floats before the next.
void runStage (Biquad& f, float* x, int n)
{
    // Within the block the feedback runs on unrounded doubles; only the sample written back is
    // rounded to float. The state returns to the filter at the end, so that the next block goes on
    // without a seam.
    double x1 = f.x1, x2 = f.x2, y1 = f.y1, y2 = f.y2;
    for (int i = 0; i < n; ++i)
    {
        const double in = x[i];
        const double y = f.b0 * in + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        x[i] = (float) y;
    }
    f.x1 = x1;
    f.x2 = x2;
    f.y1 = y1;
    f.y2 = y2;
}

void clearFilterStates (MasterChain& chain)
{
    for (auto& stages : chain.subsonic)
        for (auto& stage : stages)
            clearBiquadState (stage);
    std::fill (chain.preLimiterWeighting.shelfStates.begin(), chain.preLimiterWeighting.shelfStates.end(),
               KWeightingFilter::State{});
    std::fill (chain.preLimiterWeighting.highPassStates.begin(), chain.preLimiterWeighting.highPassStates.end(),
               KWeightingFilter::State{});
}

void clearChainStates (MasterChain& chain)
{
    clearFilterStates (chain);
    prepareCompressor (chain.glue, chain.sampleRate);
    resetLimiter (chain.limiter);
    resetGlueForecast (chain.glueForecast);
}

// Stages 1 to 5 in place; the dry lines are left to the caller.
void runStages (MasterChain& chain, float* const* channels, int count, int n)
{
    if (chain.settings.subsonicOn)
        for (int c = 0; c < count && c < (int) chain.subsonic.size(); ++c)
            for (auto& stage : chain.subsonic[(size_t) c])
                runStage (stage, channels[c], n);

    // One-pole glide with a time constant of 20 ms: at 48 kHz k is about 1/960, so a gain change
    // has covered some 63 % after 960 samples instead of jumping with a click.
    const double k = 1.0 - std::exp (-1.0 / (chain.sampleRate * 0.02));
    for (int i = 0; i < n; ++i)
    {
        chain.currentGain += (chain.targetGain - chain.currentGain) * k;
        const float g = (float) chain.currentGain;
        for (int c = 0; c < count; ++c)
            channels[c][i] *= g;
    }

    // In pieces, so that the forecast reads the glue's input and detector
    // from fixed buffers.
    const bool forecast = chain.settings.glueOn;
    float* const left = channels[0];
    for (int done = 0; done < n;)
    {
        const int piece = std::min (MasterChain::monoLength, n - done);
        // The compressor takes a left and a right: a mono signal is doubled into the scratch,
        // whose processed copy is then dropped. Channels past the second skip the glue.
        float* right = count < 2 ? chain.monoScratch.data() : channels[1] + done;
        if (count < 2)
            std::copy (left + done, left + done + piece, chain.monoScratch.begin());
        if (forecast)
            for (int i = 0; i < piece; ++i)
            {
                const double l = left[done + i], r = right[i];
                // A NaN here would stay in the forecast's sums until they are next taken, so such
                // a sample counts with no energy.
                chain.glueEnergies[(size_t) i] = std::isfinite (l * l + r * r) ? (l * l + r * r) / 2.0 : 0.0;
            }
        compressBlock (chain.glue, left + done, right, piece, forecast ? chain.glueLevels.data() : nullptr);
        if (forecast)
            feedGlueForecast (chain.glueForecast, chain.glue, chain.glueEnergies.data(), chain.glueLevels.data(),
                              piece);
        done += piece;
    }

    // The mean is multiplied back by the sample count, so that blocks of different lengths add up
    // with the right weight.
    chain.preLimiterPower += kWeightedMeanSquare (chain.preLimiterWeighting, channels, count, n) * n;
    chain.preLimiterSamples += n;

    limitBlock (chain.limiter, channels, count, n);

    // Finite input that overflows a stage (a float near its largest value
    // through the filters) must not leave as NaN nor stay in the states.
    bool finite = true;
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite (channels[c][i]))
            {
                channels[c][i] = 0.0f;
                finite = false;
            }
    if (!finite)
        clearChainStates (chain);
}

int channelsIn (const MasterChain& chain, int channelCount)
{
    return std::min (channelCount, (int) chain.dryLines.size());
}
} // namespace

bool masterChainPreparedFor (const MasterChain& chain, double sampleRate, int channels)
{
    return chain.sampleRate == designRate (sampleRate) && chain.subsonic.size() == (size_t) std::max (channels, 1) &&
           !chain.dryLines.empty();
}

void setupMasterChain (MasterChain& chain, double sampleRate, int channels)
{
    chain.sampleRate = designRate (sampleRate);
    const int count = std::max (channels, 1);
    chain.subsonic.assign ((size_t) count, {});
    prepareCompressor (chain.glue, chain.sampleRate);
    chain.monoScratch.assign ((size_t) MasterChain::monoLength, 0.0f);
    prepareLimiter (chain.limiter, chain.sampleRate, count);
    designKWeighting (chain.preLimiterWeighting, chain.sampleRate, count);
    // Needs the limiter prepared first: its delay is the length of each line, which makes the dry
    // signal come out as late as the limited one.
    chain.dryLines.assign ((size_t) count, std::vector<float> ((size_t) limiterDelay (chain.limiter), 0.0f));
    chain.compareScratch.assign ((size_t) std::min (count, MasterChain::maxCompareChannels),
                                 std::vector<float> ((size_t) MasterChain::compareLength, 0.0f));
    applyMasterSettings (chain, chain.settings);
    clearFilterStates (chain);
    prepareCompressor (chain.glue, chain.sampleRate);
    setCompressorParams (chain.glue, glueSettings (chain.settings));
    resetLimiter (chain.limiter);
    resetGlueForecast (chain.glueForecast);
    chain.dryPosition = 0;
    chain.preLimiterPower = 0.0;
    chain.preLimiterSamples = 0;
    // Starts at the goal, so that the first block doesn't glide from an earlier gain.
    chain.currentGain = chain.targetGain;
}

void applyMasterSettings (MasterChain& chain, const MasterSettings& settings)
{
    chain.settings = settings;
    for (auto& stages : chain.subsonic)
    {
        designHighPass (stages[0], chain.sampleRate, 20.0, firstStageQ);
        designHighPass (stages[1], chain.sampleRate, 20.0, secondStageQ);
    }
    // A gain that isn't finite counts as 0 dB. Otherwise 6 dB gives a factor of about 1.995, and
    // the clamp keeps the factor to about 63.1 at most.
    const double g = std::isfinite (settings.gainDb) ? std::clamp (settings.gainDb, -48.0, 36.0) : 0.0;
    chain.targetGain = std::pow (10.0, g / 20.0);
    setCompressorParams (chain.glue, glueSettings (settings));
    // With the glue off the followers are no longer fed; at zero they don't go on reporting an old
    // reduction.
    if (!settings.glueOn)
        resetGlueForecast (chain.glueForecast);
    setLimiterParams (chain.limiter, settings.ceilingDb, 150.0);
}

void processChain (MasterChain& chain, float* const* channels, int channelCount, int sampleCount)
{
    const int count = channelsIn (chain, channelCount);
    if (count < 1 || sampleCount < 1)
        return;
    // The dry lines are filled before the stages overwrite the input. Nothing reads them on this
    // path; they keep the ring ready for a change to the compare path.
    const int length = (int) chain.dryLines[0].size();
    int position = chain.dryPosition;
    for (int i = 0; i < sampleCount; ++i)
    {
        for (int c = 0; c < count; ++c)
            chain.dryLines[(size_t) c][(size_t) position] = channels[c][i];
        if (++position == length)
            position = 0;
    }
    chain.dryPosition = position;
    runStages (chain, channels, count, sampleCount);
}

// Runs the chain on a copy, so that its states and measurements go on as if it were heard, and
// gives out the delayed input instead. The copy holds at most eight channels; the delay serves
// every prepared one.
void processComparePath (MasterChain& chain, float* const* channels, int channelCount, int sampleCount)
{
    const int count = channelsIn (chain, channelCount);
    const int copies = std::min (count, (int) chain.compareScratch.size());
    if (count < 1 || sampleCount < 1)
        return;
    std::array<float*, MasterChain::maxCompareChannels> scratch{};
    for (int c = 0; c < copies; ++c)
        scratch[(size_t) c] = chain.compareScratch[(size_t) c].data();
    for (int done = 0; done < sampleCount;)
    {
        const int piece = std::min (MasterChain::compareLength, sampleCount - done);
        for (int c = 0; c < copies; ++c)
            std::copy (channels[c] + done, channels[c] + done + piece, scratch[(size_t) c]);
        runStages (chain, scratch.data(), copies, piece);
        done += piece;
    }
    const int length = (int) chain.dryLines[0].size();
    int position = chain.dryPosition;
    for (int i = 0; i < sampleCount; ++i)
    {
        // One swap does both halves of the delay: the sample stored one ring length ago goes out
        // and the current one takes its place.
        for (int c = 0; c < count; ++c)
            std::swap (chain.dryLines[(size_t) c][(size_t) position], channels[c][i]);
        if (++position == length)
            position = 0;
    }
    chain.dryPosition = position;
}

bool sanitiseMasterInput (float* const* channels, int channelCount, int sampleCount)
{
    bool replaced = false;
    for (int c = 0; c < channelCount; ++c)
    {
        if (channels[c] == nullptr)
            continue;
        for (int i = 0; i < sampleCount; ++i)
            if (!std::isfinite (channels[c][i]))
            {
                channels[c][i] = 0.0f;
                replaced = true;
            }
    }
    return replaced;
}
