/*
 * Runs the audio through the master chain or the compare path and meters it on the way.
 * processBlock applies settings when settingsCounter has moved, follows the host's transport to
 * start and end a pass, and feeds runChunk pieces that stop at the borders of 100 ms measuring
 * blocks. closeMeasuringBlock turns each full block into loudness readings and, during a pass,
 * into an entry of the pass record. Settings and meters cross threads as atomics, while the chain,
 * the filters and the block sums are plain fields that prepareToPlay and processBlock must not
 * touch at the same time.
 */
#include "plugins/master/MasterProcessor.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "plugins/dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Silence, negative values and NaN all give the floor of -120 dB, so no infinity reaches the
// meters; 0.5 gives about -6.02.
double toDb (double linear)
{
    return linear > 0.0 ? std::max (20.0 * std::log10 (linear), -120.0) : -120.0;
}

// Keeps the larger of the two values. A NaN compares false and leaves the meter as it was.
void raise (std::atomic<float>& meter, float value)
{
    if (value > meter.load())
        meter.exchange (value);
}

struct TargetRow
{
    const char* name;
    double loudness;
};

// The position of a row is what targetIndex holds and what the saved state stores, so a new order
// would change the target of saved sessions. The 4 in rowOf and the upper limit in
// setStateInformation must follow the number of rows.
constexpr TargetRow targetRows[] = {
    { "Streaming (Spotify, YouTube, Amazon): -14 LUFS", -14.0 },
    { "Apple Music: -16 LUFS", -16.0 },
    { "Dinámico (orquesta, cine): -18 LUFS", -18.0 },
    { "Emisión (EBU R128): -23 LUFS", -23.0 },
};

int rowOf (int index)
{
    return index >= 0 && index < 4 ? index : 0;
}
} // namespace

double loudnessTarget (int index)
{
    return targetRows[rowOf (index)].loudness;
}

const char* targetName (int index)
{
    return targetRows[rowOf (index)].name;
}

MasterProcessor::MasterProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Salida", juce::AudioChannelSet::stereo(), true))
{
    for (auto& g : barGains)
        g.store (0.0f);
    // 48000 Hz and two channels serve until prepareToPlay brings the host's values. The chain has
    // to be set up before chainLatency is asked for below.
    setupMasterChain (chain, 48000.0, 2);
    applyMasterSettings (chain, snapshotMasterSettings());
    designKWeighting (inputWeighting, 48000.0, 2);
    designKWeighting (outputWeighting, 48000.0, 2);
    outputInterpolators.resize (maxMeteredChannels);
    for (auto& ip : outputInterpolators)
        initTruePeakFilters (ip);
    prepareCorrelation (correlation, 48000.0);
    setLatencySamples (chainLatency());
}

bool MasterProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Input and output must match, so mono to stereo is refused, and so is a disabled main bus.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

MasterSettings MasterProcessor::snapshotMasterSettings() const
{
    MasterSettings s;
    s.subsonicOn = subsonicOn.load();
    s.glueOn = glueOn.load();
    s.gainDb = gain.load();
    s.targetLufs = loudnessTarget (targetIndex.load());
    s.ceilingDb = ceiling.load();
    return s;
}

void MasterProcessor::prepareToPlay (double sampleRate, int)
{
    const double fs = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    const int channels = std::max ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 1 });
    // One-pole smoothing per sample with a time constant of 104 ms: after that time about 63 % of
    // the way to a new levelling gain is done.
    levellingCoefficient = 1.0 - std::exp (-1.0 / (0.104 * fs));
    // Hosts prepare again for a new block size mid-session: at the same rate
    // the chain keeps its state, so the output goes on without a gap.
    if (!masterChainPreparedFor (chain, fs, channels))
        setupMasterChain (chain, fs, channels);
    // Read before the settings: a change that lands in between leaves the counter different from
    // appliedCounter, and the next block applies it. Read afterwards, that change could be missed.
    const int counter = settingsCounter.load();
    applyMasterSettings (chain, snapshotMasterSettings());
    chain.currentGain = chain.targetGain;
    appliedCounter = counter;
    designKWeighting (inputWeighting, fs, channels);
    designKWeighting (outputWeighting, fs, channels);
    prepareCorrelation (correlation, fs);
    outputInterpolators.resize ((size_t) std::max (channels, (int) maxMeteredChannels));
    for (auto& ip : outputInterpolators)
        initTruePeakFilters (ip);
    // 100 ms in samples, 4800 at 48000 Hz. At least 1, or the loop in processBlock would never
    // advance.
    blockLength = std::max (1, (int) std::lround (fs * 100.0 / 1000.0));
    blockFilled = 0;
    blockOutput = blockPreLimiter = blockInput = blockPeak = 0.0;
    setLatencySamples (chainLatency());
}

// Begins a pass on a fresh measuring block, so that nothing heard before the transport started
// enters its first entry.
void MasterProcessor::startPass (int counterNow)
{
    passStartCounter = counterNow;
    resetCorrelation (correlation);
    beginPass (*this);
    std::array<float, GlueForecast::offsets> dropped{};
    takeGlueForecast (chain.glueForecast, dropped.data());
    blockFilled = 0;
    blockOutput = blockPreLimiter = blockInput = blockPeak = 0.0;
}

double MasterProcessor::meanOfLastBlocks (int n) const
{
    return meanOfNewestInRing (ring.data(), (int) ring.size(), ringPosition, ringFill, n);
}

void MasterProcessor::closeMeasuringBlock()
{
    // The sums hold mean times length for each chunk, so dividing by the sample count gives the
    // weighted mean: 1000 samples at 0.01 and 3800 at 0.02 give 86 / 4800, about 0.0179. An empty
    // block divides by 1.
    const double divisor = blockFilled < 2 ? 1.0 : (double) blockFilled;
    const double output = blockOutput / divisor, pre = blockPreLimiter / divisor, input = blockInput / divisor;
    ring[(size_t) ringPosition] = output;
    ringPosition = (ringPosition + 1) % (int) ring.size();
    ringFill = std::min (ringFill + 1, (int) ring.size());
    // Four blocks make 0.4 s; the 30 below make 3 s, the whole ring.
    momentary.exchange ((float) powerToLufs (meanOfLastBlocks (4)));
    shortTerm.exchange ((float) powerToLufs (meanOfLastBlocks (30)));
    // Taken outside a pass too, so that each forecast belongs to one block.
    std::array<float, GlueForecast::offsets> glue{};
    takeGlueForecast (chain.glueForecast, glue.data());
    if (passRunning.load())
        appendPassEntry (*this, output, pre, input, currentBar, (float) toDb (blockPeak), glue.data());
    blockFilled = 0;
    blockOutput = blockPreLimiter = blockInput = blockPeak = 0.0;
}

// Works in place on at most the rest of the current measuring block; processBlock sees to that
// limit. The input is measured before the processing overwrites it, the output afterwards.
void MasterProcessor::runChunk (float* const* channels, int n, int length, bool levelling, double levellingTarget,
                                float compareFactor)
{
    float peak = 0.0f;
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < length; ++i)
            peak = std::max (peak, std::abs (channels[c][i]));
    // A higher peak shows at once; otherwise the reading sinks by 0.02 dB a chunk, from -6.00 to
    // -6.02 when silence follows.
    inputPeak.exchange ((float) std::max (toDb (peak), (double) inputPeak.load() - 0.02));
    blockInput += kWeightedMeanSquare (inputWeighting, channels, n, length) * length;

    if (compareOn.load())
    {
        processComparePath (chain, channels, n, length);
        for (int c = 0; c < n; ++c)
            juce::FloatVectorOperations::multiply (channels[c], compareFactor, length);
    }
    else
    {
        // Goes on after levelling is switched off, with a target of 0, until the gain is within
        // 0.0001 dB of it. Stopping at once would make the level jump.
        if (levelling || std::abs (levellingDb) > 0.0001)
            for (int i = 0; i < length; ++i)
            {
                levellingDb += (levellingTarget - levellingDb) * levellingCoefficient;
                const float g = (float) std::pow (10.0, levellingDb / 20.0);
                // The same gain for all channels keeps the stereo balance.
                for (int c = 0; c < n; ++c)
                    channels[c][i] *= g;
            }
        processChain (chain, channels, n, length);
    }

    if (n >= 2)
        updateCorrelation (correlation, channels[0], channels[1], length);

    // Taken and cleared with each chunk, so that a peak counts only in the measuring block where
    // it occurred.
    blockPeak = std::max (blockPeak, chain.limiter.largestTruePeak);
    chain.limiter.largestTruePeak = 0.0;

    const double preMean = chain.preLimiterSamples > 0 ? chain.preLimiterPower / (double) chain.preLimiterSamples : 0.0;
    chain.preLimiterPower = 0.0;
    chain.preLimiterSamples = 0;
    blockPreLimiter += preMean * length;

    blockOutput += kWeightedMeanSquare (outputWeighting, channels, n, length) * length;

    const float truePeak = (float) toDb (blockTruePeak (outputInterpolators, channels, n, length));
    // The hold rises with or without a pass; the pass keeps its own maximum.
    raise (truePeakHold, truePeak);
    if (passRunning.load())
        raise (passLargestTruePeak, truePeak);

    blockFilled += length;
    if (blockFilled >= blockLength)
        closeMeasuringBlock();
}

void MasterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int processorChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    // Channels of the buffer beyond the processor's own are left untouched.
    const int n = std::min (processorChannels, buffer.getNumChannels());
    const int samples = buffer.getNumSamples();
    if (n < 1 || samples < 1)
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    // Comes before the filters and meters, which carry state from one sample to the next.
    sanitiseMasterInput (channels, n, samples);

    const int counter = settingsCounter.load();
    if (counter != appliedCounter)
    {
        appliedCounter = counter;
        applyMasterSettings (chain, snapshotMasterSettings());
    }

    bool playing = false;
    int bar = -1;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            if (const auto quarters = position->getPpqPosition())
            {
                double perBar = 4.0;
                // The length of a bar in quarter notes: 6/8 gives 6 * 4 / 8 = 3, so 7.5 quarters
                // lie in bar 2, counted from 0.
                if (const auto signature = position->getTimeSignature())
                    perBar = signature->numerator * 4.0 / std::max (signature->denominator, 1);
                // The small addition keeps a position a hair below a bar line, such as
                // 11.9999999999 quarters in 4/4, in bar 3. The clamp comes before the cast because
                // an int cannot hold every double; positions before the start give -1.
                const double value = std::floor (*quarters / std::max (perBar, 0.25) + 1e-9);
                bar = std::isfinite (value) ? (int) std::clamp (value, -1.0, 1.0e9) : -1;
            }
        }
    currentBar = bar;

    // Only the change from stopped to playing starts a pass, and only the change back ends it.
    if (playing && !wasPlaying)
        startPass (counter);
    else if (!playing && wasPlaying)
        passRunning.exchange (false);
    wasPlaying = playing;
    // A setting changed during the pass makes its figures a mixture, and adjustToTarget then
    // refuses them.
    if (passRunning.load() && counter != passStartCounter)
        passSteady.exchange (false);

    const bool levelling =
        levellingOn.load() && loudnessTarget (targetIndex.load()) >= -16.5 && bar >= 0 && bar < barCount;
    const double levellingTarget = levelling ? (double) barGains[(size_t) bar].load() : 0.0;
    const float compareFactor = (float) std::pow (10.0, compareGain.load() / 20.0);

    std::array<float*, 64> pointers{};
    const int metered = std::min (n, (int) pointers.size());
    for (int done = 0; done < samples;)
    {
        // With 4600 of 4800 samples filled, a buffer of 512 is split into 200 and 312.
        const int length = std::min (samples - done, blockLength - blockFilled);
        for (int c = 0; c < metered; ++c)
            pointers[(size_t) c] = channels[c] + done;
        runChunk (pointers.data(), metered, length, levelling, levellingTarget, compareFactor);
        done += length;
    }

    correlationLatest.exchange ((float) correlation.latest);
    correlationMean.exchange ((float) meanCorrelation (correlation));
    correlationWorst.exchange ((float) correlation.worst);
    limiterReduction.exchange ((float) chain.limiter.reductionDb);
    glueReduction.exchange ((float) chain.glue.reduction);
    const float largest = (float) chain.limiter.largestReductionDb;
    // Cleared after every buffer, pass or not, so that a new pass does not inherit an earlier
    // reduction.
    chain.limiter.largestReductionDb = 0.0;
    if (passRunning.load())
        raise (passLargestReduction, largest);
}

// Uses the compare path without the compare gain. Meters, transport state and the running pass
// stay as they were.
void MasterProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int processorChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int n = std::min (processorChannels, buffer.getNumChannels());
    if (n < 1 || buffer.getNumSamples() < 1)
        return;
    sanitiseMasterInput (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());
    processComparePath (chain, buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());
}

PassResult readLastPass (const MasterProcessor& p)
{
    return readPass (p, MasterProcessor::barCount);
}
