/*
 * Measures the audio passing through the plugin and publishes the results to a memory block shared
 * with other plugins. On the audio thread, processBlock reads the host position, feeds the
 * sixteenth bands, the calibration and the loudness meter, and copies new calibration results into
 * atomics per track. The timer step sends a heartbeat, publishes those atomics and advances the
 * piece analysis. The block is opened outside the audio thread, by the timer or the editor, and
 * the audio thread uses only a pointer that is already there.
 */
#include "plugins/redivivi/RediviviProcessor.h"

#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"
#include "model/libbase/Texts.h"

#include <algorithm>
#include <cmath>

namespace
{
struct HostPosition
{
    bool playing = false;
    double quarters = 0.0;
    double bpm = 120.0;
    int bar = 1;
};

// Reads the host's transport and falls back to a stopped 4/4 at 120 bpm for whatever the host does
// not report. Values that are not finite are ignored and large ones limited, so later conversions
// to integers cannot overflow.
HostPosition readHostPosition (juce::AudioPlayHead* head)
{
    HostPosition p;
    double beatsPerBar = 4.0;
    std::optional<int64_t> hostBars;
    if (head != nullptr)
        if (const auto info = head->getPosition())
        {
            p.playing = info->getIsPlaying();
            if (const auto q = info->getPpqPosition(); q && std::isfinite (*q))
                p.quarters = std::clamp (*q, -1.0e12, 1.0e12);
            if (const auto bpm = info->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                p.bpm = std::min (*bpm, 10000.0);
            if (const auto sig = info->getTimeSignature())
                beatsPerBar = 4.0 * sig->numerator / std::max (sig->denominator, 1);
            if (const auto bars = info->getBarCount())
                hostBars = *bars;
        }
    // The host counts bars from 0, the code from 1. Without a usable count the bar is derived from
    // the position: 7.5 quarters in 6/8 is floor (2.5) + 1 = bar 3.
    if (hostBars && *hostBars + 1 >= 0)
        p.bar = (int) std::min<int64_t> (*hostBars + 1, maxPieceBar);
    else
        p.bar = (int) std::clamp (std::floor (p.quarters / std::max (beatsPerBar, 0.25)) + 1.0, -1.0e9, 1.0e9);
    return p;
}

// Without a block the default layout applies, so calibration also runs unconnected.
TrackLayout layoutFromBlock (const SharedMeterBlock* block)
{
    if (block == nullptr)
        return {};
    const auto published = readPublishedLayout (*block);
    return { published.longShortSplit, published.layerTracks, published.partMask };
}

// The mean gain in use of the live meters standing for the track, or none.
float meanMeterGain (const SharedMeterBlock* block, int track)
{
    if (block == nullptr)
        return RediviviProcessor::none;
    const uint32_t now = nowMillis();
    double sum = 0.0;
    int count = 0;
    for (int s = 0; s < meterSlotCount; ++s)
        if (isSlotLive (*block, s, now))
        {
            const auto reading = readMeterSlot (*meterSlot (*block, s));
            if (reading.track == track)
            {
                sum += reading.gainDb;
                ++count;
            }
        }
    // A plain average of the dB values: meters at -3 and -5 give -4. With no matching meter the
    // result is none, not 0, which would be a real gain.
    return count > 0 ? (float) (sum / count) : RediviviProcessor::none;
}
} // namespace

RediviviProcessor::RediviviProcessor() : RediviviProcessor (nullptr)
{
    // The other constructor marks the block as already asked for; undoing that here lets block()
    // open the shared one on first use. A processor given its own block keeps the mark and does
    // not open another.
    blockAsked = false;
}

RediviviProcessor::RediviviProcessor (SharedMeterBlock* ownBlock) :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Salida", juce::AudioChannelSet::stereo(), true))
{
    blockPointer.store (ownBlock);
    blockAsked = true;
    for (int t = 0; t < trackCount; ++t)
    {
        trackLufs[(size_t) t].store (none);
        trackPhons[(size_t) t].store (none);
        trackGain[(size_t) t].store (none);
    }
    resetCalibration (measurement, trackCount);
    startTimer (100);
}

RediviviProcessor::~RediviviProcessor()
{
    stopTimer();
    // Tells readers of the block that the analysis has ended with this processor.
    if (auto* b = blockPointer.load())
        sharedStore (b->analysis.pieceAnalysisOn, 0);
}

SharedMeterBlock* RediviviProcessor::block()
{
    if (!blockAsked)
    {
        // Set before opening, so there is one attempt only; if it fails, later calls keep
        // returning null.
        blockAsked = true;
        blockPointer.store (openSharedMeterBlock());
    }
    return blockPointer.load();
}

bool RediviviProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet() &&
           (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void RediviviProcessor::prepareToPlay (double rate, int)
{
    // A missing or invalid rate is replaced by 48000, because the filters and the meter are
    // prepared from it.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    const int c = std::max (getTotalNumInputChannels(), 1);
    prepareCalibration (measurement, sampleRate, c);
    meter.prepare (sampleRate, c);
    // Makes the next processBlock treat the layout as new and reset the calibration for its active
    // tracks.
    layoutKey = -1;
    initThirdOctaveBank (bank, sampleRate, c);
    runningSixteenth = -1;
}

// Only read pointers are taken, so the audio leaves as it came in.
void RediviviProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int c = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (n <= 0 || c <= 0)
        return;
    const float* const* channels = buffer.getArrayOfReadPointers();
    const auto position = readHostPosition (getPlayHead());

    accumulateSixteenthBands (channels, c, n, position.quarters, position.bar, position.playing);
    // The block's length in quarters is seconds times beats per second: 480 samples at 48000 Hz
    // and 120 bpm last 0.01 s, or 0.02 quarters.
    const double blockEnd = position.quarters + n / std::max (sampleRate, 1.0) * position.bpm / 60.0;

    // The audio thread only uses a block the timer or the editor has opened.
    auto* b = blockPointer.load();
    const auto layout = layoutFromBlock (b);
    const int64_t key = (int64_t) layout.layer * 2 + (int64_t) (layout.mask * 4) + (int64_t) layout.split;
    // Results are stored by position among the active tracks, so a changed layout would assign
    // them to the wrong tracks; the calibration starts again.
    if (key != layoutKey)
    {
        layoutKey = key;
        resetCalibration (measurement, countActiveTracks (layout));
    }

    measurement.listeningLevel = listeningLevel.load();
    calibrationStep (measurement, channels, c, n, position.quarters, blockEnd, position.playing);
    calibrationPhase.exchange (measurement.phase);

    // The counter tells when there is something new, so most blocks skip the copying.
    if (measurement.resultCounter != lastMeasurementCounter)
        copyNewResults (layout);

    meter.process (channels, c, n, position.playing);
}

void RediviviProcessor::copyNewResults (const TrackLayout& layout)
{
    // The previous counter is kept to tell the results added since the last copy from older ones.
    const int k = lastMeasurementCounter;
    lastMeasurementCounter = measurement.resultCounter;
    auto* b = blockPointer.load();
    for (size_t j = 0; j < measurement.results.size(); ++j)
    {
        const int t = nthActiveTrack (layout, (int) j);
        if (t < 0 || t >= trackCount)
            continue;
        const auto& r = measurement.results[j];
        // The meter gain is read only for new results, because it has to be the gain in use at the
        // measurement. Reading it again for older ones would pair them with a later fader
        // position.
        if (r.order > k)
            trackGain[(size_t) t].exchange (r.valid ? meanMeterGain (b, t) : none);
        trackLufs[(size_t) t].exchange (r.valid ? (float) r.lufs : none);
        trackPhons[(size_t) t].exchange (r.valid && std::isfinite (r.phons) ? (float) r.phons : none);
    }
    resultCounter.fetch_add (1);
    publishCalibration();
}

// Called from both the audio thread and the timer. Values are written every time, so a changed
// level or phase gets through without a new result.
void RediviviProcessor::publishCalibration()
{
    auto* b = blockPointer.load();
    if (b == nullptr)
        return;
    auto& a = b->analysis;
    sharedStore (a.calibrationState, (int32_t) calibrationPhase.load());
    sharedStore (a.nivelEscucha, listeningLevel.load());
    for (size_t t = 0; t < (size_t) trackCount; ++t)
    {
        const float gain = trackGain[t].load();
        const float lufs = trackLufs[t].load();
        // A missing gain is published as 0 with its valid flag at 0, so readers have to check the
        // flag first.
        sharedStore (a.gainAtMeasurementDb[t], gain > -500.0f ? gain : 0.0f);
        sharedStore (a.gainAtMeasurementValid[t], gain > -500.0f ? 1 : 0);
        sharedStore (a.trackLufs[t], lufs);
        sharedStore (a.trackPhons[t], trackPhons[t].load());
        sharedStore (a.trackLufsValid[t], lufs > -500.0f ? 1 : 0);
    }
    const int counter = resultCounter.load();
    // exchange returns the previous number, so of two threads publishing the same result only one
    // raises the shared counter.
    if (lastPublishedCounter.exchange (counter) != counter)
        sharedIncrement (a.calibrationCounter);
}

void RediviviProcessor::clearMeasurements()
{
    // Opens the block if nobody has yet, since publishCalibration only uses an existing pointer.
    block();
    for (int t = 0; t < trackCount; ++t)
    {
        trackLufs[(size_t) t].exchange (none);
        trackPhons[(size_t) t].exchange (none);
        trackGain[(size_t) t].exchange (none);
    }
    // Clearing counts as a new result; otherwise the shared counter would stand still and readers
    // would miss it.
    resultCounter.fetch_add (1);
    publishCalibration();
}

void RediviviProcessor::setPieceAnalysisOn (bool on)
{
    pieceAnalysisOn.exchange (on);
    if (auto* b = block())
        sharedStore (b->analysis.pieceAnalysisOn, on ? 1 : 0);
}

void RediviviProcessor::timerStep()
{
    auto* b = block();
    // The heartbeat goes out at every step, even with the analysis off, and carries that state
    // along.
    if (b != nullptr)
        writeAnalysisHeartbeat (*b, nowMillis(), pieceAnalysisOn.load());
    publishCalibration();
    analysePieceStep();
}

juce::AudioProcessorEditor* RediviviProcessor::createEditor()
{
    // The language comes first, because the editor translates its texts while it is being built.
    loadLanguageSetting ("Cantabel");
    block();
    return createRediviviEditor (*this);
}
