/*
 * Runs one meter: each audio block is measured first, then changed in place by gain, equaliser,
 * saturation, compressor and stage, in that order. Corrections and stage settings arrive from a
 * shared block whose counters show when they changed; readings go out through the slot this meter
 * claimed there. Other threads store atomics and bump a generation number, and the audio thread
 * compares it with the last one it used before rebuilding. prepareToPlay must come before
 * processBlock, since it sizes the filters and ramps for the rate and channels.
 */
#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "balance/libdsp/LoudnessUnits.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "export/libdsp/LibraryProfiles.h"
#include "export/libdsp/PartFamilies.h"
#include "model/libbase/Texts.h"
#include "plugins/ruduvuz/RuduvuzEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// NaN differs from every number, so the first finite measurement counts as new whatever its value.
constexpr double notSeen = std::numeric_limits<double>::quiet_NaN();

TrackLayout layoutOf (const SharedMeterBlock* block)
{
    if (block == nullptr)
        return {};
    const auto published = readPublishedLayout (*block);
    return { published.longShortSplit, published.layerTracks, published.partMask };
}

// Packs the layout into one number so that a change shows in a single comparison: split in bit 0,
// layer in bit 1, the mask from bit 2 up. A split layout with mask 5 and no layer gives 5 * 4 + 1
// = 21.
uint64_t layoutKey (const TrackLayout& layout)
{
    return (layout.layer ? 2u : 0u) | (layout.mask << 2) | (layout.split ? 1u : 0u);
}

// The tolerance follows the larger value, about 1.2e-7 near 1.0; the absolute term takes over
// where both are so close to zero that the relative one vanishes.
bool approximatelyEqual (double a, double b)
{
    const double difference = std::abs (a - b);
    return difference <= (double) std::numeric_limits<float>::min() ||
           difference <= (double) std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

double correctionGainFactor (double gainDb)
{
    // -6 dB gives about 0.501. At -100 dB the result is a true zero instead of 0.00001, and
    // applyGainRamp relies on that to tell silence from a small gain.
    return gainDb <= -100.0 ? 0.0 : std::pow (10.0, gainDb * 0.05);
}

// Takes a part, not a track, so callers reduce it first: track 49 becomes 49 % 45 = 4, which is
// saturated.
bool isSaturatedPart (int part)
{
    switch (part)
    {
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 44:
        return true;
    default:
        return false;
    }
}

RuduvuzProcessor::RuduvuzProcessor() : RuduvuzProcessor (openSharedMeterBlock()) {}

RuduvuzProcessor::RuduvuzProcessor (SharedMeterBlock* sharedMeterBlock) :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Salida", juce::AudioChannelSet::stereo(), true)),
    block (sharedMeterBlock),
    seenMeasuredLevel (notSeen),
    seenAttackPosition (notSeen)
{
    claimSlot();
    if (block != nullptr)
        // The header's settings wait until the program publishes them again.
        seenStageCounter = readStageSettingsCounter (*block);
    startTimer (500);
}

RuduvuzProcessor::~RuduvuzProcessor()
{
    stopTimer();
    // The exchange reads and clears the pointer in one step. If a tick had already given the slot
    // up, the pointer is null and nothing is released, which leaves the newer owner's slot alone.
    if (slot.exchange (nullptr) != nullptr && block != nullptr)
        releaseMeterSlot (*block, ownedSlot.load());
}

void RuduvuzProcessor::claimSlot()
{
    if (block == nullptr)
        return;
    const int index = claimMeterSlot (*block, nowMillis());
    auto* owned = meterSlot (*block, index);
    // Without a slot the meter stays unconnected but still processes its sound.
    if (owned == nullptr)
        return;
    // Corrections a former owner left in the slot count as seen; the next change of the counter is
    // the first one applied.
    seenCorrectionCounter = readCorrectionCounter (*owned);
    // The first tick compares the slot's heartbeat with this value, so it must be the one the
    // claim left there.
    ownHeartbeat.store (sharedLoad (owned->heartbeat));
    // Clears the former owner's readings, so that nobody takes them for this meter's before its
    // first block.
    sharedStore (owned->track, -1);
    sharedStore (owned->identifiedTrack, -1);
    sharedStore (owned->calibrationLufs, -1000.0f);
    sharedStore (owned->loudnessLufs, -200.0f);
    sharedStore (owned->gainDb, 0.0f);
    sharedStore (owned->calibrationState, 0);
    sharedStore (owned->spectrumValid, 0);
    sharedStore (owned->libraryImageValid, 0);
    sharedStore (owned->attackValid, 0);
    // The index goes in before the pointer: a non-null slot tells the other methods that the claim
    // is complete.
    ownedSlot.store (index);
    slot.store (owned);
}

bool RuduvuzProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

double RuduvuzProcessor::getTailLengthSeconds() const
{
    // A room with a base of 2 s reports 2 * 1.8 + 0.2 = 3.8 s; with the room off there is no tail.
    return sala.load() ? ruduvuz::roomBaseSeconds (tipoSala.load()) * 1.8 + 0.2 : 0.0;
}

juce::AudioProcessorEditor* RuduvuzProcessor::createEditor()
{
    loadLanguageSetting ("Cantabel");
    return new RuduvuzEditor (*this);
}

TrackLayout RuduvuzProcessor::currentLayout() const
{
    return layoutOf (block);
}

bool RuduvuzProcessor::layoutSplits() const
{
    return currentLayout().split;
}

int RuduvuzProcessor::resolvedTrack() const
{
    // The user's fixed choice wins over a measured track, and that over a detection still in
    // progress. With 12 fixed and 30 measured, the answer is 12.
    if (const int fixed = parteFija.load(); fixed >= 0)
        return fixed;
    if (const int measured = parteMedida.load(); measured >= 0)
        return measured;
    // A detected ordinal counts active tracks, so the layout is needed to turn it into a track
    // number.
    return nthActiveTrack (currentLayout(), detectedOrdinal.load());
}

void RuduvuzProcessor::prepareToPlay (double sampleRate, int)
{
    // A zero, negative or non-finite rate would spoil every filter design below, so 48000 stands
    // in for it.
    const double fs = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    preparedRate = fs;
    const int inputs = std::max (getTotalNumInputChannels(), 1);
    const int outputs = std::max (getTotalNumOutputChannels(), 1);
    designKWeighting (weighting, fs, inputs);
    initThirdOctaveBank (calibrationBank, fs, inputs);
    prepareTrackEqualiser (equaliser, fs, outputs);
    // The ramp lasts 50 ms: 2400 samples at 48000 Hz.
    gainRamp.rampLength = (int) std::floor (0.05 * fs);
    // Starting on the target keeps playback from opening with a fade from an old gain.
    gainRamp.current = gainRamp.target = correctionGainFactor (ganancia.load());
    gainRamp.remaining = 0;
    {
        // The room's normalisation runs seconds of decaying tail.
        const juce::ScopedNoDenormals noDenormals;
        prepareStageChain (stage, fs);
    }
    prepareCompressor (compressor, fs);
    prepareAttackMeter (attack, fs);
    initThirdOctaveBank (recordBank, fs, outputs);
    // Drops a half-summed sixteenth, since its samples came from before the bank was set up again.
    currentSixteenth = -1;
    // The live generation starts at 1 and counts up, so 0 forces stageStep to load the freshly
    // prepared compressor and stage on the next block.
    seenStageGeneration = 0;
    calibrationDirty.store (true);
}

void RuduvuzProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int channelCount = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    // The host's buffer may hold fewer channels than the bus declares, so the smaller count bounds
    // the reads.
    const int ch = std::min (getTotalNumInputChannels(), channelCount);
    if (n < 1)
        return;
    const float* const* input = buffer.getArrayOfReadPointers();

    // The buffer serves as input and output, so the level has to be taken before the gain and the
    // rest overwrite it.
    const double m = kWeightedMeanSquare (weighting, input, ch, n);
    double fsEff = getSampleRate();
    if (!(fsEff > 0.0) || !std::isfinite (fsEff))
        fsEff = 48000.0;
    // The weight grows with the block length, which keeps the time constant at 0.22 s for any
    // block size. For 480 samples at 48000 Hz it is 1 - exp(-480 / 10560), about 0.044.
    smoothedMeanSquare += (m - smoothedMeanSquare) * (1.0 - std::exp (-n / (fsEff * 0.22)));
    loudness.store ((float) powerToLufs (smoothedMeanSquare));

    // In group mode the meter stands for no single track: it measures loudness and applies the
    // gain, while calibration, equaliser, saturation and stage are passed over.
    if (groupMode.load())
    {
        calibrationState.store (0);
        applyGainRamp (buffer, channelCount, n);
        writeMeterSlot();
        return;
    }

    layout = layoutOf (block);
    // Calibration works with ordinals among the active tracks, so a new layout changes their
    // meaning and the calibration must start again.
    if (const auto key = layoutKey (layout); key != seenLayoutKey)
    {
        seenLayoutKey = key;
        calibrationDirty.store (true);
    }

    // Reading and clearing in one step keeps a request that arrives during the reset: it stays set
    // for the next block.
    if (calibrationDirty.exchange (false))
    {
        const int count = countActiveTracks (layout);
        const int fixed = parteFija.load();
        // With no fixed track nothing is expected. Otherwise the ordinal is the track's place
        // among the active ones, negative if it is not among them.
        int expected = fixed < 0 ? -1 : activeTrackOrdinal (layout, fixed);
        if (fixed >= 0 && expected < 0)
            expected = count; // never occurs: the chosen track is not being calibrated
        resetMeterCalibration (calibration, expected, count);
    }

    const BandArray* bands = nullptr;
    // The filter bank runs in state 3 alone; in other states the step below receives a null
    // pointer for the bands.
    if (calibration.state == 3)
    {
        // Clearing once on entry keeps earlier sound out of the measurement. The image sums are
        // left untouched on exit, because publishMeasurement still reads them after the state has
        // moved on.
        if (!calibrationBankCleared)
        {
            clearBandStates (calibrationBank);
            imageSums = {};
            calibrationBankCleared = true;
        }
        thirdOctaveEnergies (calibrationBank, input, ch, n, calibrationBands);
        accumulateStereoImage (imageSums, input, ch, n);
        bands = &calibrationBands;
    }
    else
        calibrationBankCleared = false;

    // These values hold when the host gives no play head or no position: stopped, at beat 0, 120
    // bpm.
    bool playing = false;
    double ppq = 0.0, bpm = 120.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            ppq = position->getPpqPosition().orFallback (0.0);
            bpm = position->getBpm().orFallback (120.0);
        }
    // The host's numbers index nothing, but a NaN would stall the state machine.
    if (!std::isfinite (ppq) || std::abs (ppq) > 1e12)
        ppq = 0.0;
    if (!std::isfinite (bpm) || bpm <= 0.0)
        bpm = 120.0;
    // At 120 bpm and 48000 Hz a 480-sample block covers 480 * 2 / 48000 = 0.02 beats.
    const double beatsPerSample = (bpm / 60.0) / std::max (preparedRate, 1.0);
    const double ppqEnd = ppq + n * beatsPerSample;

    if (playing)
        measureAttack (attack, input, ch, n, ppq, beatsPerSample);
    else
        resetAttackMeter (attack);
    // The state is kept from before the step because the attack window is armed on the change from
    // 0 to 1, not for as long as state 1 lasts.
    const int before = calibration.state;
    meterCalibrationStep (calibration, ppq, ppqEnd, m, n, playing, bands);
    if (before == 0 && calibration.state == 1)
        armAttackWindow (attack, ppq, bpm / 60.0);
    // Comes before saturation and stage, which resolve the track from what this stores, so a new
    // identification counts within the same block.
    publishMeasurement (layout, bpm);

    // Read ahead of the gain ramp, so that new corrections act on this block.
    if (auto* owned = slot.load(); owned != nullptr)
        readCorrections (*owned);

    applyGainRamp (buffer, channelCount, n);

    TrackEqSettings eq;
    eq.eqActiva = eqActiva.load();
    eq.pasoAlto = pasoAlto.load();
    eq.cuerpoHz = cuerpoHz.load();
    eq.cuerpoDb = cuerpoDb.load();
    eq.brilloHz = brilloHz.load();
    eq.brilloDb = brilloDb.load();
    eq.barroHz = barroHz.load();
    eq.barroDb = barroDb.load();
    eq.eqGeneration = eqGeneration.load();
    rebuildCorrectionFilters (equaliser, eq, buffer.getArrayOfWritePointers(), channelCount, n);

    // Both layers of a part share its saturation, hence the remainder by 45. Dividing by 2.8 again
    // leaves quiet samples almost unchanged and bounds loud ones near 0.357: 0.01 stays about
    // 0.01, while 0.5 becomes about 0.316.
    if (const int t = resolvedTrack(); saturar.load() && t >= 0 && isSaturatedPart (t % 45))
        for (int c = 0; c < channelCount; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                samples[i] = std::tanh (2.8f * samples[i]) / 2.8f;
        }

    stageStep (buffer, channelCount, n);
    // Placed after the stage, so the records describe the processed sound and not the input
    // measured above.
    writeBandRecords (buffer, channelCount, n, ppq, playing);
    writeMeterSlot();
}

void RuduvuzProcessor::publishMeasurement (const TrackLayout& current, double bpm)
{
    // The found position stays in the meter over many blocks; comparing it with the last one
    // publishes it once.
    if (const double p = attack.foundPosition; std::isfinite (p) && p != seenAttackPosition)
    {
        seenAttackPosition = p;
        // The position is in beats: 0.05 beats at 120 bpm is 0.05 * 60000 / 120 = 25 ms.
        attackMs.store ((float) (p * 60000.0 / std::max (bpm, 1.0)));
        attackValid.store (true);
    }
    const double level = calibration.measuredLevel;
    // A finished measurement also stays in place, so only a changed ordinal or level is passed on.
    if (std::isfinite (level) && (calibration.measuredOrdinal != seenMeasuredOrdinal || level != seenMeasuredLevel))
    {
        seenMeasuredOrdinal = calibration.measuredOrdinal;
        seenMeasuredLevel = level;
        const int track = nthActiveTrack (current, calibration.measuredOrdinal);
        if (track >= 0)
        {
            if (auto* owned = slot.load(); owned != nullptr)
            {
                // An incomplete set of bands is not copied, and the flag then marks the slot's
                // spectrum as invalid. With a complete set the flag is stored after the values it
                // vouches for.
                const bool whole = calibration.bandLevels.size() == (size_t) calibrationBandCount;
                if (whole)
                    for (size_t b = 0; b < owned->spectrumDb.size(); ++b)
                        sharedStore (owned->spectrumDb[b], (float) calibration.bandLevels[b]);
                sharedStore (owned->spectrumValid, whole ? 1 : 0);
            }
            // Near silence has no meaningful left-right balance, so the previous image is kept.
            if (imageSums.leftSquares + imageSums.rightSquares > 1e-9)
            {
                const auto image = stereoImageOf (imageSums);
                centroLibreria.store ((float) image.centre);
                anchoLibreria.store ((float) image.width);
                hayImagen.store (true);
                // The image feeds buildStageSettings, so the stage must be rebuilt even if track
                // and gain are the same.
                stageGeneration.fetch_add (1);
            }
            parteMedida.store (track);
            medido.store ((float) level);
        }
    }
    calibrationState.store (calibration.state);
    detectedOrdinal.store (calibration.detectedOrdinal);
}

void RuduvuzProcessor::readCorrections (MeterSlot& owned)
{
    const uint32_t counter = readCorrectionCounter (owned);
    if (counter == seenCorrectionCounter)
        return;
    seenCorrectionCounter = counter;
    const auto correction = readMeterCorrection (owned);
    ganancia.store ((float) correction.gainDb);
    pasoAlto.store ((float) correction.eq.highPassHz);
    cuerpoHz.store ((float) correction.eq.bodyHz);
    cuerpoDb.store ((float) correction.eq.bodyDb);
    brilloHz.store ((float) correction.eq.brillianceHz);
    brilloDb.store ((float) correction.eq.brillianceDb);
    barroHz.store ((float) correction.eq.mudHz);
    barroDb.store ((float) correction.eq.mudDb);
    eqActiva.store (correction.eqOn);
    // Bumped after the whole set is stored, so the new number stands for complete equaliser
    // values.
    eqGeneration.fetch_add (1);
}

// Moves the gain towards its target in equal ratios per sample, which sounds like an even change
// in dB. A ramp may span several blocks, and a new target in mid-ramp starts from the gain reached
// so far.
void RuduvuzProcessor::applyGainRamp (juce::AudioBuffer<float>& buffer, int channels, int n)
{
    auto& g = gainRamp;
    const double target = correctionGainFactor (ganancia.load());
    if (!approximatelyEqual (target, g.target))
    {
        g.target = target;
        if (g.rampLength > 0 && target > 0.0 && g.current > 0.0)
        {
            g.remaining = g.rampLength;
            // From 1.0 to 0.5 over 2400 samples the step is exp(ln 0.5 / 2400), about 0.99971.
            // Both logarithms need positive gains, which the condition above ensures.
            g.step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (g.current))) / g.rampLength);
        }
        else
        {
            // A ramp to or from silence has no exponential: it jumps.
            g.current = target;
            g.remaining = 0;
        }
    }
    if (g.remaining <= 0)
    {
        // A settled gain of 1 leaves the samples untouched.
        if (std::abs (g.target - 1.0) > 1e-6)
            buffer.applyGain (0, n, (float) g.target);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (g.remaining > 0)
        {
            // The last step takes the target itself, so rounding gathered over the ramp does not
            // remain in the gain.
            g.current = g.remaining == 1 ? g.target : g.current * g.step;
            --g.remaining;
        }
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer (c)[i] *= (float) g.current;
    }
}

void RuduvuzProcessor::readHeaderStageSettings()
{
    if (block == nullptr)
        return;
    const uint32_t counter = readStageSettingsCounter (*block);
    if (counter == seenStageCounter)
        return;
    seenStageCounter = counter;
    const auto settings = readStageSettings (*block);
    colocar.store (settings.escenarioColocar);
    sala.store (settings.escenarioSala);
    // The block is shared memory, so each number is brought into the range used here: a room type
    // of 7 becomes 2.
    tipoSala.store (std::clamp (settings.tipoSala, 0, 2));
    cantidadSala.store (std::clamp (settings.cantidadSala, 0.0f, 1.0f));
    perfil.store (std::clamp (settings.perfilLibreria, 0, 2));
    roomClass.store (std::clamp (settings.styleRoomClass, 0, 3));
    stageGeneration.fetch_add (1);
}

ruduvuz::StageSettings RuduvuzProcessor::buildStageSettings (int track) const
{
    ruduvuz::StageSettings s;
    // Tracks from 45 up repeat the parts in a second layer: track 50 is part 5. No track gives
    // part -1, which turns placement off.
    const int part = track < 0 ? -1 : track % 45;
    const int rooms = roomClass.load();
    const int profile = perfil.load();
    s.placementOn = colocar.load() && part >= 0 && isOrchestralPart (part);
    if (s.placementOn)
    {
        const auto seat = ruduvuz::stagePositionForRoom (part, rooms);
        s.position = seat.x;
        // The second layer sits at seven tenths of the depth: 0.5 becomes 0.35.
        s.depth = track >= 45 ? seat.depth * 0.7 : seat.depth;
        s.width = seat.width;
    }
    s.roomOn = sala.load();
    s.roomType = tipoSala.load();
    // The library's send, the user's amount and the room-class factor multiply, so an amount of 0
    // silences the send whatever the others say.
    s.roomAmount = ruduvuz::roomSendForLibrary (profile, track) * cantidadSala.load() *
                   (part >= 0 ? ruduvuz::roomSendFactorForRoomClass (part, rooms) : 1.0);
    s.libraryFree = ruduvuz::isWithoutLibrary (profile);
    const bool byHand = reverbManual.load();
    const auto timing = byHand ? TrackTiming{ escalaCola.load(), predelayCola.load(), corteGraves.load() }
                               : libraryTrackTiming (profile, track);
    // Values set by hand are taken as they are; the room-class factor scales the library's timing,
    // and only for a known track.
    s.tailScale =
        timing.tailFactor * (byHand || track < 0 ? 1.0 : ruduvuz::tailFactorForRoomClass (rooms, track >= 45));
    s.preDelayMs = timing.preDelayMs;
    s.lowCutHz = timing.lowCutHz;
    // Until an image has been measured the settings keep their own defaults.
    if (hayImagen.load())
    {
        s.imageCentre = centroLibreria.load();
        s.imageWidth = anchoLibreria.load();
    }
    return s;
}

void RuduvuzProcessor::stageStep (juce::AudioBuffer<float>& buffer, int channels, int n)
{
    // Must precede the generation check, so that new header settings are rebuilt in this same
    // block.
    readHeaderStageSettings();
    if (channels < 1)
        return;
    const int track = resolvedTrack();
    const int generation = stageGeneration.load();
    const float gain = ganancia.load();
    // The gain is compared as well because the compressor's settings depend on the level after it.
    if (generation != seenStageGeneration || track != seenStageTrack || gain != seenStageGain)
    {
        seenStageGeneration = generation;
        seenStageTrack = track;
        seenStageGain = gain;
        const float measured = medido.load();
        // The measured level counts only if it belongs to the current track. A track measured at
        // -23 with +3 dB of gain enters as -20; otherwise NaN says the level is unknown.
        const double level = track >= 0 && track == parteMedida.load() && measured > -200.0f
                                 ? (double) measured + gain
                                 : std::numeric_limits<double>::quiet_NaN();
        setCompressorParams (compressor, trackCompressorSettings (perfil.load(), track, level));
        applyStageSettings (stage, buildStageSettings (track));
    }
    auto* left = buffer.getWritePointer (0);
    if (channels == 1)
    {
        // The detector sees the one channel twice; only channel 0 is kept.
        for (int start = 0; start < n; start += (int) scratch.size())
        {
            // The scratch holds 256 samples, so a block of 600 goes in pieces of 256, 256 and 88.
            // Mono ends after the compressor, as the stage chain needs two channels.
            const int length = std::min ((int) scratch.size(), n - start);
            std::copy (left + start, left + start + length, scratch.begin());
            compressBlock (compressor, left + start, scratch.data(), length);
        }
        compressorReduction.store ((float) compressor.reduction);
        return;
    }
    auto* right = buffer.getWritePointer (1);
    // Compressing ahead of the stage keeps the room's tail out of the detector.
    compressBlock (compressor, left, right, n);
    compressorReduction.store ((float) compressor.reduction);
    processStageChain (stage, left, right, n);
}

void RuduvuzProcessor::writeBandRecords (const juce::AudioBuffer<float>& buffer, int channels, int n, double ppq,
                                         bool playing)
{
    auto* owned = slot.load();
    // Records are written only while the transport plays and the program is live and asks for
    // them. Leaving here drops the unfinished sixteenth, so a restart does not join two separate
    // passages.
    if (block == nullptr || owned == nullptr || !playing || !readPieceAnalysisOn (*block) ||
        !isAnalysisLive (*block, nowMillis()))
    {
        currentSixteenth = -1;
        return;
    }
    // A block belongs whole to the sixteenth where it starts: 2.6 beats gives floor(10.4) = 10.
    const auto sixteenth = (int64_t) std::floor (ppq * 4.0);
    if (sixteenth != currentSixteenth)
    {
        // After a start, or before beat 0, the current number is negative and there is nothing
        // finished to write.
        if (currentSixteenth >= 0 && sixteenthSamples > 0)
        {
            // Divided by the channels the bank measured, not by those the host gave.
            const int analysed = std::max (std::min (channels, (int) recordBank.channels.size()), 1);
            BandValues values{};
            // The bank's band 0 is left out of the record, so bank band 1 lands in value 0.
            for (int i = 1; i <= bandRecordBands; ++i)
                values[(size_t) (i - 1)] = (float) (recordSums[(size_t) i] / ((double) sixteenthSamples * analysed));
            writeBandRecord (*owned, (int32_t) (currentSixteenth & 0xffffffff), values);
        }
        currentSixteenth = sixteenth;
        recordSums.fill (0.0);
        sixteenthSamples = 0;
    }
    thirdOctaveEnergies (recordBank, buffer.getArrayOfReadPointers(), channels, n, recordBands);
    // Weighting by n lets blocks of different lengths count by their duration; the division by the
    // total samples above turns the sum back into a mean.
    for (int i = 0; i < bankBandCount; ++i)
        recordSums[(size_t) i] += n * recordBands[(size_t) i];
    sixteenthSamples += n;
}

// Called after each audio block and from the timer, so the slot stays current while the host sends
// no audio.
void RuduvuzProcessor::writeMeterSlot()
{
    auto* s = slot.load();
    if (s == nullptr)
        return;
    const int track = resolvedTrack();
    // In group mode the track is published as -1, even if one is resolved.
    sharedStore (s->track, groupMode.load() ? -1 : track);
    sharedStore (s->identifiedTrack, parteMedida.load());
    sharedStore (s->calibrationLufs, medido.load());
    sharedStore (s->loudnessLufs, loudness.load());
    sharedStore (s->gainDb, ganancia.load());
    sharedStore (s->calibrationState, calibrationState.load());
    sharedStore (s->highPassInUseHz, pasoAlto.load());
    sharedStore (s->bodyDbInUse, cuerpoDb.load());
    sharedStore (s->brillianceDbInUse, brilloDb.load());
    sharedStore (s->mudDbInUse, barroDb.load());
    sharedStore (s->eqOnInUse, eqActiva.load() ? 1 : 0);
    sharedStore (s->libraryCentre, centroLibreria.load());
    sharedStore (s->libraryWidth, anchoLibreria.load());
    sharedStore (s->libraryImageValid, hayImagen.load() ? 1 : 0);
    sharedStore (s->attackMs, attackMs.load());
    sharedStore (s->attackValid, attackValid.load() ? 1 : 0);
    sharedStore (s->compressorReductionDb, compressorReduction.load());
    const bool byHand = reverbManual.load();
    const auto timing = byHand ? TrackTiming{ escalaCola.load(), predelayCola.load(), corteGraves.load() }
                               : libraryTrackTiming (perfil.load(), track);
    // This is the timing's own factor, before the room-class factor that buildStageSettings
    // multiplies in.
    sharedStore (s->roomTailScale, (float) timing.tailFactor);
    sharedStore (s->roomPreDelayMs, (float) timing.preDelayMs);
    sharedStore (s->roomLowCutHz, (float) timing.lowCutHz);
    sharedStore (s->roomByHand, byHand ? 1 : 0);
}

void RuduvuzProcessor::timerCallback()
{
    if (auto* s = slot.load(); s != nullptr)
    {
        // The new time is written only if the slot still holds the heartbeat this meter wrote
        // last, so check and renewal cannot be split by another claim.
        const uint32_t now = nowMillis();
        // A meter that claimed the slot while this host stalled moved the
        // heartbeat on: the slot is theirs now.
        if (!sharedCompareExchange (s->heartbeat, ownHeartbeat.load(), now))
        {
            // The slot is let go without a release, because releasing it would take it from its
            // new owner.
            slot.store (nullptr);
            ownedSlot.store (-1);
        }
        else
            ownHeartbeat.store (now);
    }
    // Runs after the ownership check: a lost slot is null by now and nothing is written to it.
    writeMeterSlot();
}
