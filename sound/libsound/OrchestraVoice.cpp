/*
 * Plays one note from a sound bank and adds it to the output buffer. startNote picks a main zone,
 * perhaps a stereo partner and a layer, and works out their gains, envelope steps and pitch
 * increments; renderNextBlock then chooses the version of renderSamples for the features in use.
 * That loop alternates between fast runs, where no edge or state change can occur, and single
 * checked samples that handle loop wraps, envelope changes and the end. The zone pointers point
 * into the bank, so the voice holds the bank while it sounds.
 */
#include "sound/libsound/OrchestraVoice.h"

#include "sound/libsound/SampleInterpolation.h"
#include "sound/libsound/SpotMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace tembrel
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
#if TEMBREL_WIDE_VOICES
using LayeredRunChange = LayeredRun::Change;
#else
// clearRunOf names these values in builds without wide voices too, where layeredRun just returns
// 0, so the names must match those of LayeredRun::Change.
enum class LayeredRunChange
{
    stays,
    times,
    plus
};
#endif
// This is -100 dB. A release is shaped to arrive here, and the voice ends at or below it. The
// decay slope in startNote uses the same ratio, written out as a number.
constexpr float silence = 0.00001f;
constexpr float sampleScale = 1.0f / 32768.0f;
// Keeps every pitch finite whatever a bank's tuning generators say.
constexpr double maxSemitones = 240.0;
// Keeps delay and hold counts inside int64 for absurd envelope times.
constexpr double maxEnvelopeSamples = 1.0e12;

float readOr (const std::atomic<float>* source, float fallback)
{
    return source != nullptr ? source->load (std::memory_order_relaxed) : fallback;
}

// Ten centibels make one decibel, so 60 gives -6 dB and a gain of about 0.5. The negated
// comparison also sends NaN to zero. A negative attenuation raises the level, by 96 dB at most,
// which keeps the power finite.
float centibelGain (float centibels, float floorDb)
{
    const float db = -centibels / 10.0f;
    if (!(db > floorDb))
        return 0.0f;
    return std::pow (10.0f, juce::jmin (db, 96.0f) / 20.0f);
}

// A linear balance over -50 to 50 with both sides at full level in the centre: pan 25 leaves left
// at 0.5 and right at 1. Values beyond the range count as hard left or hard right.
void panGains (float pan, float& left, float& right)
{
    float p = pan / 50.0f;
    if (p < -1.0f)
    {
        left = 1.0f;
        right = 0.0f;
        return;
    }
    p = juce::jmin (p, 1.0f);
    left = p > 0.0f ? 1.0f - p : 1.0f;
    right = p < 0.0f ? p + 1.0f : 1.0f;
}

// Where the position must stop for the checks of the sample loop: the loop
// end while looping, and short of the sample end so the four points of the
// interpolation lie inside the sample.
inline double checkedLimit (const SampleZone& z, bool looping)
{
    // For a sample of 100 frames the edge is 98: the last whole position below it is 97, whose
    // points run from 96 to 99. A loop end beyond the edge gives way to it.
    const double edge = (double) z.length - 2.0;
    return looping ? juce::jmin ((double) z.loopEnd, edge) : edge;
}

// How many of the next samples (at most `most`) stay clear of every check,
// one sample short of the limit for the rounding of the summed steps.
inline int clearRun (double pos, double inc, double limit, int most)
{
    // Position 1 is the lowest that has a point before it. The comparison is negated so that NaN
    // also yields no run.
    if (!(pos >= 1.0 && pos < limit - 1.0))
        return 0;
    // An increment of zero keeps the position where it is, so the whole run is clear; a negative
    // or NaN one is left to the checked loop.
    if (!(inc > 0.0))
        return inc == 0.0 ? most : 0;
    // With position 10, increment 1.5 and limit 100 the room is 59.3, so 59 samples are clear and
    // the last is read at 97. The comparison is made in double because a tiny increment gives a
    // quotient too large for int.
    const double room = (limit - 1.0 - pos) / inc;
    return room < (double) most ? (int) room : most;
}

// The same for a layer or stereo half: one that has run out for good
// (past its end, no loop to bring it back) puts no bound on the run.
inline int clearSecondaryRun (const SampleZone& z, bool looping, double pos, double inc, int most)
{
    // A looping zone at or past its loop end gets a run of zero from clearRun instead, which sends
    // the sample to the checked loop to be wrapped.
    if (pos >= (double) z.length && !(looping && pos >= (double) z.loopEnd))
        return most;
    return clearRun (pos, inc, checkedLimit (z, looping), most);
}

inline bool loopApplies (const SampleZone& z, int envState)
{
    // Bit 0 marks the looping modes 1 and 3; mode 3 lets go of the loop once the note is released
    // and plays on to the end of the sample. An empty or reversed loop counts as none, which keeps
    // the length that fmod divides by above zero.
    return (z.loopMode & 1) != 0 && z.loopStart < z.loopEnd &&
           !(z.loopMode == 3 && envState == OrchestraVoice::releaseState);
}

inline void wrapLoop (const SampleZone& z, double& pos)
{
    // fmod rather than one subtraction, since a high increment over a short loop can overshoot by
    // several lengths: a loop from 100 to 200 and position 455 give 155.
    if (pos >= (double) z.loopEnd)
        pos = (double) z.loopStart + std::fmod (pos - (double) z.loopStart, (double) (z.loopEnd - z.loopStart));
}

// Advances a secondary zone (layer or stereo half): false when it has run out.
inline bool secondaryPlayable (const SampleZone& z, double& pos, int envState)
{
    // The wrap comes before the end test, so a looping zone is brought back before it can count as
    // run out. The caller adds the step itself after reading the sample.
    if (loopApplies (z, envState))
        wrapLoop (z, pos);
    return pos < (double) z.length;
}
} // namespace

// The voice keeps these pointers and reads through them later, so what they point at must outlive
// it. A null source reads as the fallback given to readOr, and null params use the defaults.
OrchestraVoice::OrchestraVoice (const std::atomic<float>* attackScale, const std::atomic<float>* articulation,
                                const std::atomic<float>* transposeSemitones, const PartVoiceParams* voiceParams) :
    attackScaleSource (attackScale),
    articulationSource (articulation),
    transposeSource (transposeSemitones),
    params (voiceParams != nullptr ? voiceParams : &defaultVoiceParams)
{
}

OrchestraVoice::~OrchestraVoice() = default;

bool OrchestraVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<OrchestraSound*> (sound) != nullptr;
}

// The first zone in list order that takes both key and velocity wins. SFZ banks get a second
// chance: the scan notes the outermost keys of the zones that take this velocity, and a note up to
// an octave beyond them borrows the edge zone. A gap between zones is not filled. The returned
// pointer lies inside the list, so it lasts no longer than the bank.
const SampleZone* OrchestraVoice::findZoneForNote (const ZoneList& zones, int n, int v, bool sfz)
{
    int lowest = 128;
    int highest = -1;
    for (const auto& z : zones)
    {
        if (!z.containsVelocity (v))
            continue;
        if (z.containsKey (n))
            return &z;
        lowest = juce::jmin (lowest, (int) z.lowKey);
        highest = juce::jmax (highest, (int) z.highKey);
    }
    if (!sfz || highest < 0)
        return nullptr;

    // With keys 48 to 72 covered, note 40 borrows key 48, while note 85 is 13 semitones out and
    // finds nothing. The caller still takes the pitch from the real note, not from the borrowed
    // key.
    int key = -1;
    if (n < lowest && lowest - n <= 12)
        key = lowest;
    else if (n > highest && n - highest <= 12)
        key = highest;
    if (key < 0)
        return nullptr;
    for (const auto& z : zones)
        if (z.containsVelocity (v) && z.containsKey (key))
            return &z;
    return nullptr;
}

void OrchestraVoice::updatePitchBend (int wheel)
{
    // The wheel covers two semitones each way: 0 gives -2, 8192 gives 0 and 12288 gives +1.
    pitchBend = (float) (wheel - 8192) / 8192.0f * 2.0f;
}

// The result is how many source frames one output sample advances. Note 72 on root 60 with a key
// tracking of 100, no tuning, a 44100 Hz sample and 48000 Hz output gives 2 * 44100 / 48000 =
// 1.8375. incrementsTranspose must be current, so updateIncrements sets it before calling.
double OrchestraVoice::zoneIncrement (const SampleZone& z, double m) const
{
    const double semitones = (double) pitchBend + (m - (double) z.rootKey) * (double) z.keyTracking / 100.0 +
                             (double) z.coarseTune + (double) z.fineTune / 100.0 + (double) z.pitchCorrection / 100.0 +
                             (double) incrementsTranspose + tuning / 100.0;
    // NaN is replaced before the clamp, because it fails both of the clamp's comparisons and would
    // pass through into the position.
    const double limited = juce::jlimit (-maxSemitones, maxSemitones, std::isnan (semitones) ? 0.0 : semitones);
    const double out = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return std::exp2 (limited / 12.0) * z.sampleRate / out;
}

void OrchestraVoice::updateIncrements()
{
    if (zone == nullptr)
        return;
    // The transposition and rate in use are remembered so that renderNextBlock can tell when the
    // increments have gone stale.
    incrementsTranspose = readOr (transposeSource, 0.0f);
    incrementsRate = getSampleRate();
    // A glide moves evenly in semitones: from 60 to 64 it is at 62 halfway. Once glidePos reaches
    // 1 the plain note is used.
    const double m = glidePos < 1.0 ? glideStart + (glideTarget - glideStart) * glidePos : (double) note;
    mainInc = zoneIncrement (*zone, m);
    layerInc = layer != nullptr ? zoneIncrement (*layer, m) : mainInc;
    partnerInc = partner != nullptr ? zoneIncrement (*partner, m) : mainInc;
}

// The zones are chosen first, because gains, envelope and increments come from them, and the
// increments last, once bend, tuning and glide are set. The part's parameters are read here once
// and hold for the note; the attack scale and the transposition are read again while rendering.
void OrchestraVoice::startNote (int n, float velocity, juce::SynthesiserSound* s, int wheel)
{
    // The zone pointers go before the bank is released, since they point into it.
    zone = layer = partner = nullptr;
    bank.reset();

    auto* sound = dynamic_cast<OrchestraSound*> (s);
    if (sound != nullptr)
    {
        // Holding this shared pointer keeps the zones alive if the sound is given another bank
        // while the note plays.
        bank = sound->currentBank();
        if (bank != nullptr)
        {
            // Rounded to the 0 to 127 scale on which zones are matched: 0.5 becomes 64.
            const int v = juce::jlimit (0, 127, (int) std::lround (velocity * 127.0f));
            const bool sfz = bank->isSfz();
            const auto& zones = bank->presetZones (sound->preset.load (std::memory_order_relaxed));
            zone = findZoneForNote (zones, n, v, sfz);
            // The partner is an index into the same preset's list. One that is out of range, or
            // that leads back to the zone itself, is ignored; the latter would play the same
            // sample twice.
            if (zone != nullptr && zone->stereoPartner >= 0 && zone->stereoPartner < (int) zones.size() &&
                &zones[(size_t) zone->stereoPartner] != zone)
                partner = &zones[(size_t) zone->stereoPartner];

            layerMixLevel = juce::jlimit (0.0f, 1.0f, sound->layerMix.load (std::memory_order_relaxed));
            const int layerPreset = sound->layerPreset.load (std::memory_order_relaxed);
            if (layerPreset >= 0 && layerMixLevel > 0.001f)
                layer = findZoneForNote (bank->presetZones (layerPreset), n, v, sfz);
        }
    }

    if (zone != nullptr && zone->exclusiveClass > 0 && sound != nullptr && sound->owner != nullptr)
    {
        // Zones sharing an exclusive class silence each other, as a closed hi-hat cuts an open
        // one. The others stop at once, without a release. This voice is left out because its own
        // zone already carries the class.
        auto* synth = sound->owner;
        for (int i = 0; i < synth->getNumVoices(); ++i)
        {
            auto* other = dynamic_cast<OrchestraVoice*> (synth->getVoice (i));
            if (other != nullptr && other != this && other->getCurrentlyPlayingSound() != nullptr &&
                other->getCurrentlyPlayingNote() >= 0 && other->zone != nullptr &&
                other->zone->exclusiveClass == zone->exclusiveClass)
                other->stopVoiceNow();
        }
    }

    if (zone == nullptr)
    {
        // The framework has already marked this voice as taken, so a note without a zone must
        // clear it, or it would stay busy in silence.
        stopVoiceNow();
        return;
    }

    note = n;
    updatePitchBend (wheel);
    // A curve between linear and square: velocity 0.5 gives about 0.38.
    velocityGain = std::pow (juce::jlimit (0.0f, 1.0f, velocity), 1.4f);
    zoneGain = centibelGain (zone->attenuation, -100.0f);
    // Capped at 1 because the decay runs down to this level from the attack's peak of 1.
    sustainLevel = juce::jmin (1.0f, centibelGain (zone->sustain, -200.0f));
    panGains (zone->pan, panLeft, panRight);
    if (layer != nullptr)
    {
        layerGain = centibelGain (layer->attenuation, -100.0f);
        panGains (layer->pan, layerLeft, layerRight);
    }
    if (partner != nullptr)
    {
        partnerGain = centibelGain (partner->attenuation, -100.0f);
        panGains (partner->pan, partnerLeft, partnerRight);
    }

    // At least 1, since it is a divisor below and the rate may still be zero.
    const double u = juce::jmax (1.0, getSampleRate());
    delayLeft = (int64_t) juce::jlimit (0.0, maxEnvelopeSamples, (double) zone->delay * u);
    holdLength = (int64_t) juce::jlimit (0.0, maxEnvelopeSamples, (double) zone->hold * u);
    holdLeft = holdLength;
    // An attack of 0.01 s at 48000 Hz gives a step of 1/480. A zero attack gives 1, full level in
    // one step, before speed and scale are applied.
    attackBaseStep = zone->attack > 0.0f ? (float) (1.0 / juce::jmax ((double) zone->attack * u, 1.0)) : 1.0f;

    // These come from atomics that can hold other values by the next note, so they are clamped
    // here once and the sample loop uses them unchecked.
    releaseScale = juce::jlimit (0.15, 2.0, (double) params->releaseScale.load (std::memory_order_relaxed));
    tuning = juce::jlimit (-50.0, 50.0, (double) params->tuningCents.load (std::memory_order_relaxed));
    attackSpeed = juce::jlimit (0.25, 8.0, (double) params->attackSpeed.load (std::memory_order_relaxed));
    vibratoDepth = juce::jlimit (0.0, 80.0, (double) params->vibratoDepth.load (std::memory_order_relaxed));
    tremoloDepth = juce::jlimit (0.0, 1.0, (double) params->tremoloDepth.load (std::memory_order_relaxed));
    // Rates become radians per output sample: 5 Hz at 48000 Hz is about 0.00065.
    vibratoStep = juce::jlimit (0.1, 20.0, (double) params->vibratoRate.load (std::memory_order_relaxed)) * twoPi / u;
    tremoloStep = juce::jlimit (0.1, 20.0, (double) params->tremoloRate.load (std::memory_order_relaxed)) * twoPi / u;
    // The phase must start within one turn, because the wrap after each sample takes off just one.
    // An infinite or NaN phase comes out of fmod as NaN and is set to 0 below; otherwise it would
    // spread into the pitch and the level.
    vibratoPhase = std::fmod ((double) params->vibratoPhase.load (std::memory_order_relaxed), twoPi);
    tremoloPhase = std::fmod ((double) params->tremoloPhase.load (std::memory_order_relaxed), twoPi);
    if (!std::isfinite (vibratoPhase))
        vibratoPhase = 0.0;
    if (!std::isfinite (tremoloPhase))
        tremoloPhase = 0.0;
    const double glideTime = juce::jlimit (0.0, 2.0, (double) params->glideTime.load (std::memory_order_relaxed));

    glidePos = 1.0;
    // A glide needs an earlier note at most 12 semitones away. stopVoiceNow leaves lastNote alone,
    // so that note may already have ended. With 0.1 s at 48000 Hz the glide moves by 1/4800 per
    // sample.
    if (glideTime > 0.001 && lastNote >= 0 && std::abs (lastNote - n) < 13)
    {
        glideStart = lastNote;
        glideTarget = n;
        glideStep = 1.0 / juce::jmax (glideTime * u, 1.0);
        glidePos = 0.0;
    }
    lastNote = n;

    // An attack scale of 2 halves the step and so doubles the attack time. The floor of 0.05
    // limits the speed-up to twenty times and keeps zero out of the division.
    attackStep = (float) (attackSpeed * attackBaseStep / juce::jmax (readOr (attackScaleSource, 1.0f), 0.05f));
    // The decay time is that of a fall of 100 dB, so 1 s at 48000 Hz gives a factor of about
    // 0.99976. A higher sustain is reached sooner: a level of 0.5 after about 6 % of the time.
    decayFactor = (float) std::exp (std::log (0.00001) / juce::jmax ((double) zone->decay * u, 1.0));
    // The instrument's release factor spans 0.05..8; the sampler keeps its own within 0.2..2.
    const float articulation = juce::jlimit (0.05f, 8.0f, readOr (articulationSource, 1.0f));
    // In seconds, and at least 5 ms at this point; stopNote still multiplies it by releaseScale.
    releaseTime = juce::jmax (0.005f, articulation * zone->release);

    mainPos = layerPos = partnerPos = 0.0;
    level = 0.0f;
    envState = delayLeft < 1 ? attackState : delayState;
    updateIncrements();
}

void OrchestraVoice::stopNote (float, bool allowTailOff)
{
    // The slope starts from the present level, so a release during the attack takes as long as one
    // from full level. From 0.5 over 0.2 s at 48000 Hz, with a releaseScale of 1, the factor is
    // about 0.9989 for 9600 samples. Below silence the logarithm would turn positive and the level
    // would grow, so such a note, like one still in its delay, stops at once.
    if (allowTailOff && zone != nullptr && level >= silence)
    {
        const double u = juce::jmax (1.0, getSampleRate());
        releaseFactor =
            (float) std::exp (std::log (silence / level) / juce::jmax ((double) releaseTime * releaseScale * u, 1.0));
        envState = releaseState;
        return;
    }
    stopVoiceNow();
}

// clearCurrentNote tells the synthesiser that the voice can be used again. The hold on the bank is
// given up too, so nothing reached through a zone may be read after this call.
void OrchestraVoice::stopVoiceNow()
{
    zone = layer = partner = nullptr;
    bank.reset();
    envState = idle;
    mainPos = layerPos = partnerPos = 0.0;
    layerMixLevel = 0.0f;
    level = 0.0f;
    clearCurrentNote();
}

void OrchestraVoice::pitchWheelMoved (int value)
{
    updatePitchBend (value);
    updateIncrements();
}

void OrchestraVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (envState == idle || zone == nullptr || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    // The pitch only moves with a glide, the transposition or the rate here.
    if (glidePos < 1.0 || readOr (transposeSource, 0.0f) != incrementsTranspose || getSampleRate() != incrementsRate)
        updateIncrements();
    // Worked out again for each block, so that a change of the attack scale reaches a note still
    // in its attack.
    attackStep = (float) (attackSpeed * attackBaseStep / juce::jmax (readOr (attackScaleSource, 1.0f), 0.05f));

    float* outL = buffer.getWritePointer (0, startSample);
    float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    // One loop per combination of features, so the common note (no
    // modulation, no layer, mono sample) runs the shortest loop.
    const bool modulated = vibratoDepth > 0.0 || tremoloDepth > 0.0 || glidePos < 1.0;
    const bool layered = layer != nullptr && layerMixLevel > 0.001f;
    const bool paired = partner != nullptr;
    // One bit per feature, in the order of the template arguments: a layered, unmodulated mono
    // sample going to two channels is 2 + 8 = 10, so case 10 must name <false, true, false, true>.
    // 15 falls under default.
    const int key = (modulated ? 1 : 0) | (layered ? 2 : 0) | (paired ? 4 : 0) | (outR != nullptr ? 8 : 0);
    switch (key)
    {
    case 0:
        renderSamples<false, false, false, false> (outL, outR, numSamples);
        break;
    case 1:
        renderSamples<true, false, false, false> (outL, outR, numSamples);
        break;
    case 2:
        renderSamples<false, true, false, false> (outL, outR, numSamples);
        break;
    case 3:
        renderSamples<true, true, false, false> (outL, outR, numSamples);
        break;
    case 4:
        renderSamples<false, false, true, false> (outL, outR, numSamples);
        break;
    case 5:
        renderSamples<true, false, true, false> (outL, outR, numSamples);
        break;
    case 6:
        renderSamples<false, true, true, false> (outL, outR, numSamples);
        break;
    case 7:
        renderSamples<true, true, true, false> (outL, outR, numSamples);
        break;
    case 8:
        renderSamples<false, false, false, true> (outL, outR, numSamples);
        break;
    case 9:
        renderSamples<true, false, false, true> (outL, outR, numSamples);
        break;
    case 10:
        renderSamples<false, true, false, true> (outL, outR, numSamples);
        break;
    case 11:
        renderSamples<true, true, false, true> (outL, outR, numSamples);
        break;
    case 12:
        renderSamples<false, false, true, true> (outL, outR, numSamples);
        break;
    case 13:
        renderSamples<true, false, true, true> (outL, outR, numSamples);
        break;
    case 14:
        renderSamples<false, true, true, true> (outL, outR, numSamples);
        break;
    default:
        renderSamples<true, true, true, true> (outL, outR, numSamples);
        break;
    }
}

// Each pass of the main loop first lets a fast run take the samples that no check can stop, then
// does one sample with all the checks. The runs are lambdas over the locals and return how many
// samples they did, so that a narrower one can go on from there. The locals go back to the members
// at the end, unless the voice has stopped. Output is added to the buffer, since other voices
// share it.
template <bool modulated, bool layered, bool paired, bool stereo>
void OrchestraVoice::renderSamples (float* outL, float* outR, int numSamples)
{
    // The hot state lives in locals: the output pointers could alias the
    // members, which would make the compiler reload them every sample.
    const SampleZone& z = *zone;
    const int16_t* const samples = z.samples;
    const int32_t length = z.length;
    const float baseGain = sampleScale * velocityGain;
    const SampleZone* const layerZonePtr = layer;
    const SampleZone* const partnerZonePtr = partner;
    const float mainLeft = panLeft * zoneGain;
    const float mainRight = panRight * zoneGain;
    const float layerL = layerLeft * layerGain * layerMixLevel;
    const float layerR = layerRight * layerGain * layerMixLevel;
    const float partnerL = partnerLeft * partnerGain;
    const float partnerR = partnerRight * partnerGain;
    const float step = attackStep;
    const float decayBy = decayFactor;
    const float releaseBy = releaseFactor;
    const float sustainAt = sustainLevel;
    const int64_t holdSamples = holdLength;

    int state = envState;
    float env = level;
    int64_t delayCount = delayLeft;
    int64_t holdCount = holdLeft;
    double pos = mainPos;
    double lPos = layerPos;
    double pPos = partnerPos;
    double inc = mainInc;
    double lInc = layerInc;
    double pInc = partnerInc;
    double vPhase = vibratoPhase;
    double tPhase = tremoloPhase;
    const double vDepth = vibratoDepth;
    const double tDepth = tremoloDepth;
    // Fixed for the whole call: the loop below never enters releaseState, which is set by stopNote
    // between blocks.
    const bool looping = loopApplies (z, state);

    const double lengthD = (double) length;
    const double loopStartD = (double) z.loopStart;
    const double loopEndD = (double) z.loopEnd;
    const double loopLengthD = loopEndD - loopStartD;

    const bool layerLoops = layered && loopApplies (*layerZonePtr, state);
    const bool partnerLoops = paired && loopApplies (*partnerZonePtr, state);
    const double limit = checkedLimit (z, looping);

    // One sample of a run that no position check can stop: the sum and the
    // order of the products are those of the checked loop below.
    auto clearSample = [&] (int i, float gain)
    {
        const float value = cubicInside (samples, pos) * gain;
        float addL = value * mainLeft;
        float addR = value * mainRight;
        // A layer or stereo half that has run out stays silent.
        auto addSecondary = [&] (const SampleZone& other, double& at, double by, float left, float right)
        {
            if (at < (double) other.length)
            {
                const float v = cubicInside (other.samples, at) * gain;
                addL += v * left;
                addR += v * right;
                at += by;
            }
        };
        if constexpr (layered)
            addSecondary (*layerZonePtr, lPos, lInc, layerL, layerR);
        if constexpr (paired)
            addSecondary (*partnerZonePtr, pPos, pInc, partnerL, partnerR);
        if constexpr (stereo)
        {
            outL[i] += addL;
            outR[i] += addR;
        }
        else
        {
            outL[i] += (addL + addR) * 0.5f;
        }
        pos += inc;
    };

#if defined(__SSE2__)
    // Worked out once, because quads run just in unmodulated notes, whose increments stay the same
    // for the call.
    const QuadSteps mainSteps = quadSteps (inc);
    const QuadSteps layerSteps = quadSteps (lInc);
    const QuadSteps partnerSteps = quadSteps (pInc);
#endif
    // Four samples of such a run at once.
    auto clearQuad = [&] (int i, const float (&gains)[4])
    {
#if defined(__SSE2__)
        const __m128 gain = _mm_loadu_ps (gains);
        // The halves of a stereo sample mostly share their positions.
        const bool twin = paired && pPos == pos && pInc == inc;
        // quadSpot moves pos on by four steps. That is why twin is settled before this line, and
        // why a twin's pPos can take the moved pos below instead of working out its own.
        const QuadSpot spot = quadSpot (pos, mainSteps);
        const __m128 value = _mm_mul_ps (cubicAtSpot (samples, spot), gain);
        __m128 addL = _mm_mul_ps (value, _mm_set1_ps (mainLeft));
        __m128 addR = _mm_mul_ps (value, _mm_set1_ps (mainRight));
        if constexpr (layered)
        {
            if (lPos < (double) layerZonePtr->length)
            {
                const __m128 lv = _mm_mul_ps (cubicAtSpot (layerZonePtr->samples, quadSpot (lPos, layerSteps)), gain);
                addL = _mm_add_ps (addL, _mm_mul_ps (lv, _mm_set1_ps (layerL)));
                addR = _mm_add_ps (addR, _mm_mul_ps (lv, _mm_set1_ps (layerR)));
            }
        }
        if constexpr (paired)
        {
            if (pPos < (double) partnerZonePtr->length)
            {
                QuadSpot partnerSpot = spot;
                if (twin)
                    pPos = pos;
                else
                    partnerSpot = quadSpot (pPos, partnerSteps);
                const __m128 pv = _mm_mul_ps (cubicAtSpot (partnerZonePtr->samples, partnerSpot), gain);
                addL = _mm_add_ps (addL, _mm_mul_ps (pv, _mm_set1_ps (partnerL)));
                addR = _mm_add_ps (addR, _mm_mul_ps (pv, _mm_set1_ps (partnerR)));
            }
        }
        if constexpr (stereo)
        {
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_loadu_ps (outL + i), addL));
            _mm_storeu_ps (outR + i, _mm_add_ps (_mm_loadu_ps (outR + i), addR));
        }
        else
        {
            const __m128 both = _mm_mul_ps (_mm_add_ps (addL, addR), _mm_set1_ps (0.5f));
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_loadu_ps (outL + i), both));
        }
#else
        for (int j = 0; j < 4; ++j)
            clearSample (i + j, gains[j]);
#endif
    };

    // The envelope's next level while it stays in its state (false where it
    // would leave it: the checked loop takes that sample).
    auto nextLevel = [&] (float e, float& next) -> bool
    {
        // The comparisons are strict: landing exactly on silence, the sustain level or 1 already
        // counts as leaving the state. next is written even when the answer is false, so callers
        // may take it over just when it is true.
        if (state == releaseState)
        {
            next = e * releaseBy;
            return next > silence;
        }
        if (state == decayState)
        {
            next = e * decayBy;
            return next > sustainAt;
        }
        if (state == attackState)
        {
            next = e + step;
            return next < 1.0f;
        }
        return false;
    };

    // Eight at a time where the machine can and no layer plays.
    auto wideRun = [&] (int i, int count, float factor, float floor) -> int
    {
#if TEMBREL_WIDE_VOICES
        if constexpr (!layered)
        {
            // A partner that has run out is passed as null and keeps its position. A live one must
            // share the main position and increment, as WideRun carries a single pair of them.
            const bool partnerLive = paired && pPos < (double) partnerZonePtr->length;
            if (!wideVoices || (partnerLive && !(pPos == pos && pInc == inc)))
                return 0;
            WideRun r{ samples,  partnerLive ? partnerZonePtr->samples : nullptr,
                       length,   partnerLive ? partnerZonePtr->length : 0,
                       pos,      inc,
                       mainLeft, mainRight,
                       partnerL, partnerR,
                       outL + i, stereo ? outR + i : nullptr,
                       env,      factor,
                       floor,    baseGain };
            const int done = renderWide (r, count);
            pos = r.pos;
            env = r.env;
            if (partnerLive)
                pPos = pos;
            return done;
        }
#endif
        juce::ignoreUnused (i, count, factor, floor);
        return 0;
    };

    // Eight at a time where the machine can, for a note with a layer or a
    // stereo half sharing its positions; the level as nextLevel moves it.
    auto layeredRun = [&] (int i, int count, LayeredRunChange change, float by, float bound) -> int
    {
#if TEMBREL_WIDE_VOICES
        if constexpr (layered || paired)
        {
            const bool layerLive = layered && lPos < (double) layerZonePtr->length;
            const bool partnerLive = paired && pPos < (double) partnerZonePtr->length;
            // Here the layer may have its own position and increment, but a live partner must
            // still match the main one. Returning 0 leaves the run to the quads.
            if (!wideVoices || !wideLayers || (partnerLive && !(pPos == pos && pInc == inc)))
                return 0;
            LayeredRun r{ samples,
                          layerLive ? layerZonePtr->samples : nullptr,
                          partnerLive ? partnerZonePtr->samples : nullptr,
                          pos,
                          inc,
                          lPos,
                          lInc,
                          mainLeft,
                          mainRight,
                          layerL,
                          layerR,
                          partnerL,
                          partnerR,
                          outL + i,
                          stereo ? outR + i : nullptr,
                          env,
                          by,
                          bound,
                          baseGain,
                          change };
            const int done = renderLayered (r, count);
            if (done > 0)
            {
                pos = r.pos;
                env = r.env;
                if (layerLive)
                    lPos = r.layerPos;
                if (partnerLive)
                    pPos = pos;
            }
            return done;
        }
#endif
        juce::ignoreUnused (i, count, change, by, bound);
        return 0;
    };

    // Quads as clearQuad takes them (positions, gains, which zones sound),
    // gathered and mixed eight at a time where the machine can: the same
    // operations in the same order. nextGains gives a quad's four gains or
    // false where the envelope would leave its state. Returns the samples done.
    auto clearQuads = [&] (int i, int count, auto&& nextGains) -> int
    {
#if TEMBREL_WIDE_VOICES
        if (!wideVoices || !wideLayers)
            return 0;
        constexpr int batch = 64;
        // mixSpots takes a tremolo factor for each sample; these runs have no tremolo, so it gets
        // ones.
        static const std::array<float, batch> ones = []
        {
            std::array<float, batch> a{};
            a.fill (1.0f);
            return a;
        }();
        double mainAt[batch], layerAt[batch], partnerAt[batch];
        float gains[batch];
        auto layerSounds = [&] { return layered && lPos < (double) layerZonePtr->length; };
        auto partnerSounds = [&] { return paired && pPos < (double) partnerZonePtr->length; };
        auto twinned = [&] { return paired && pPos == pos && pInc == inc; };
        auto fourFrom = [] (double* at, double& x, double by)
        {
            // The four places come from the quad's first position and multiples of the step, not
            // from repeated adding, which can round differently.
            at[0] = x;
            at[1] = x + by;
            at[2] = x + 2.0 * by;
            at[3] = x + 3.0 * by;
            x += 4.0 * by;
        };
        int j = 0;
        for (bool more = true; more && j + 4 <= count;)
        {
            const bool layerLive = layerSounds();
            const bool partnerLive = partnerSounds();
            const bool twin = twinned();
            int n = 0;
            for (; n < batch && j + n + 4 <= count; n += 4)
            {
                // One batch is mixed with one set of zones, so it ends where a layer or partner
                // runs out, or where the partner stops or starts sharing the main position. The
                // first quad needs no test, as the flags were just taken for it.
                if (n > 0 && (layerSounds() != layerLive || partnerSounds() != partnerLive || twinned() != twin))
                    break;
                // Asked before any position moves: a refusal leaves envelope and positions at the
                // same sample, and the quads gathered so far are still mixed below.
                if (!nextGains (gains + n))
                {
                    more = false;
                    break;
                }
                fourFrom (mainAt + n, pos, inc);
                if (layerLive)
                    fourFrom (layerAt + n, lPos, lInc);
                if (partnerLive)
                {
                    if (twin)
                    {
                        std::copy (mainAt + n, mainAt + n + 4, partnerAt + n);
                        pPos = pos;
                    }
                    else
                        fourFrom (partnerAt + n, pPos, pInc);
                }
            }
            if (n == 0)
                break;
            mixSpots ({ samples, layerLive ? layerZonePtr->samples : nullptr,
                        partnerLive ? partnerZonePtr->samples : nullptr, mainAt, layerAt, partnerAt, gains, ones.data(),
                        mainLeft, mainRight, layerL, layerR, partnerL, partnerR, outL + i + j,
                        stereo ? outR + i + j : nullptr },
                      n);
            j += n;
        }
        return j;
#else
        juce::ignoreUnused (i, count, nextGains);
        return 0;
#endif
    };

    // A run of `count` clear samples, stopping early where the envelope
    // would leave its state. Returns the samples done.
    auto clearRunOf = [&] (int i, int count) -> int
    {
        // The stages go from widest to narrowest, each starting at the j the last one reached:
        // wideRun, layeredRun, clearQuads, clearQuad, then clearSample for what is left. A stage
        // that does not apply returns 0.
        int j = 0;
        // Sustain, hold and delay keep the level; the checked loop takes the
        // sample that ends a hold or a delay.
        int steady = -1;
        // A sustain at or below silence gets no steady run. nextLevel refuses it as well, so
        // nothing is done here and the checked loop ends the voice.
        if (state == sustainState && sustainAt > silence)
        {
            env = sustainAt;
            steady = count;
        }
        else if (state == holdState || state == delayState)
        {
            auto& counter = state == holdState ? holdCount : delayCount;
            if (state == delayState)
                env = 0.0f;
            // With 10 samples of hold left and a run of 64, 9 are done here and 1 remains, which
            // the checked loop counts down to enter the decay.
            steady = (int) juce::jlimit ((int64_t) 0, (int64_t) count, counter - 1);
            counter -= steady;
        }
        if (steady >= 0)
        {
            // A factor of 1 keeps the level, and a floor of -1 lies below it, so the envelope
            // cannot cut this run short.
            j = wideRun (i, steady, 1.0f, -1.0f);
            j += layeredRun (i + j, steady - j, LayeredRunChange::stays, 0.0f, 0.0f);
            const float gain = env * baseGain;
            j += clearQuads (i + j, steady - j,
                             [gain] (float* g)
                             {
                                 g[0] = g[1] = g[2] = g[3] = gain;
                                 return true;
                             });
            const float gains[4] = { gain, gain, gain, gain };
            for (; j + 4 <= steady; j += 4)
                clearQuad (i + j, gains);
            for (; j < steady; ++j)
                clearSample (i + j, gain);
            return j;
        }
        // An attack adds a step instead of multiplying, which wideRun's factor cannot express, so
        // it starts with layeredRun.
        if (state == releaseState)
            j = wideRun (i, count, releaseBy, silence);
        else if (state == decayState)
            j = wideRun (i, count, decayBy, sustainAt);
        if (state == releaseState)
            j += layeredRun (i + j, count - j, LayeredRunChange::times, releaseBy, silence);
        else if (state == decayState)
            j += layeredRun (i + j, count - j, LayeredRunChange::times, decayBy, sustainAt);
        else if (state == attackState)
            j += layeredRun (i + j, count - j, LayeredRunChange::plus, step, 1.0f);
        j += clearQuads (i + j, count - j,
                         [&] (float* g)
                         {
                             float e[4];
                             if (!(nextLevel (env, e[0]) && nextLevel (e[0], e[1]) && nextLevel (e[1], e[2]) &&
                                   nextLevel (e[2], e[3])))
                                 return false;
                             env = e[3];
                             for (int k = 0; k < 4; ++k)
                                 g[k] = e[k] * baseGain;
                             return true;
                         });
        float e[4];
        for (; j + 4 <= count; j += 4)
        {
            // A quad is taken when all four levels stay in the state. Where one of them would
            // leave it, the loop after this one takes the samples before it singly, three at most.
            if (!(nextLevel (env, e[0]) && nextLevel (e[0], e[1]) && nextLevel (e[1], e[2]) && nextLevel (e[2], e[3])))
                break;
            env = e[3];
            const float gains[4] = { e[0] * baseGain, e[1] * baseGain, e[2] * baseGain, e[3] * baseGain };
            clearQuad (i + j, gains);
        }
        for (float next = 0.0f; j < count && nextLevel (env, next); ++j)
        {
            env = next;
            clearSample (i + j, env * baseGain);
        }
        return j;
    };

    // The vibrato's factor on a sample's steps and the tremolo's on its
    // level, each advancing its phase.
    auto vibratoAt = [&] (double& phase)
    {
        // The depth is in cents: 50 at the peak of the sine gives 2^(50/1200), about 1.029. The
        // phase starts below one turn and a step is a small part of one at audio rates, so a
        // single subtraction keeps it in range.
        const double factor = std::exp2 (std::sin (phase) * vDepth / 1200.0);
        phase += vibratoStep;
        if (phase > twoPi)
            phase -= twoPi;
        return factor;
    };
    auto tremoloAt = [&] (double& phase)
    {
        // The factor swings between 1 - 2 * depth and 1, so a depth of 0.3 moves it between 0.4
        // and 1.
        const float factor = (float) (std::sin (phase) * tDepth + (1.0 - tDepth));
        phase += tremoloStep;
        if (phase > twoPi)
            phase -= twoPi;
        return factor;
    };
    // This sample's modulation; a glide moves the increments.
    auto modulate = [&] (double& vibratoFactor, float& tremolo)
    {
        if (vDepth > 0.0)
            vibratoFactor = vibratoAt (vPhase);
        if (tDepth > 0.0)
            tremolo = tremoloAt (tPhase);
        if (glidePos < 1.0)
        {
            // updateIncrements writes the members, so the locals are refreshed before this
            // sample's step uses them. The clamp at 1 makes the glide end on its target note.
            glidePos = juce::jmin (1.0, glidePos + glideStep);
            updateIncrements();
            inc = mainInc;
            lInc = layerInc;
            pInc = partnerInc;
        }
    };

    // A modulated note's samples that no check can stop, a batch at a time,
    // with the checked loop's arithmetic in its order (the summed positions
    // carry the pitch): the levels while the envelope keeps its state, the
    // vibrato and tremolo factors (no sample waits on another's), the
    // positions while they stay clear of the edges and loop ends, then the
    // interpolation and mix side by side. Returns the samples done.
    auto modulatedRunOf = [&] (int i, int most) -> int
    {
        constexpr int batch = 64;
        double mainAt[batch], layerAt[batch], partnerAt[batch];
        double factors[batch], vibratoPhases[batch], tremoloPhases[batch];
        float levels[batch], gains[batch], tremolos[batch];
        // A layer or stereo half past its end with no loop to bring it back
        // stays silent and still.
        auto sounding = [] (const SampleZone& other, bool loops, double at)
        { return at < (double) other.length || (loops && at >= (double) other.loopEnd); };
        const double layerLimit = layered ? checkedLimit (*layerZonePtr, layerLoops) : 0.0;
        const double partnerLimit = paired ? checkedLimit (*partnerZonePtr, partnerLoops) : 0.0;
        // The samples a zone has room for at the fastest vibrato, and one
        // more to see it reach the edge: the factors worked out in vain stay few.
        const double fastest = vDepth > 0.0 ? std::exp2 (vDepth / 1200.0) : 1.0;
        auto roomFor = [&] (double at, double by, double edge)
        {
            // An estimate that just limits the work; place checks the real positions. Position
            // 1000, edge 1050 and a step of 1 without vibrato give 50 + 2 = 52. Below the edge, a
            // step of zero divides to infinity and gets the full batch.
            const double room = (edge - at) / (by * fastest);
            return room < (double) batch ? (int) juce::jmax (room, 0.0) + 2 : batch;
        };

        int done = 0;
        while (done < most)
        {
            // A looping zone past its loop end still counts as sounding: place stops at it, and
            // the checked loop then wraps it.
            const bool layerLive = layered && sounding (*layerZonePtr, layerLoops, lPos);
            const bool partnerLive = paired && sounding (*partnerZonePtr, partnerLoops, pPos);
            // A glide moves the increments sample by sample: its samples
            // take their modulation one by one below. Otherwise no more
            // than the positions have room for.
            const bool gliding = glidePos < 1.0;
            int room = juce::jmin (batch, most - done);
            if (!gliding)
            {
                room = juce::jmin (room, roomFor (pos, inc, limit));
                if (layerLive)
                    room = juce::jmin (room, roomFor (lPos, lInc, layerLimit));
                if (partnerLive)
                    room = juce::jmin (room, roomFor (pPos, pInc, partnerLimit));
            }

            // The levels while the envelope keeps its state.
            int n = 0;
            if (state == sustainState)
            {
                if (sustainAt > silence)
                    for (; n < room; ++n)
                        levels[n] = sustainAt;
            }
            else if (state == holdState || state == delayState)
            {
                // The counters and env are not touched yet. Levels are worked out ahead, and how
                // many of them are used is known once place returns. As in clearRunOf, the last
                // sample of a hold or delay is left over.
                n = (int) juce::jlimit ((int64_t) 0, (int64_t) room, (state == holdState ? holdCount : delayCount) - 1);
                const float held = state == delayState ? 0.0f : env;
                for (int j = 0; j < n; ++j)
                    levels[j] = held;
            }
            else
            {
                for (float e = env; n < room && nextLevel (e, levels[n]); ++n)
                    e = levels[n];
            }

            if (!gliding)
            {
                double v = vPhase;
                double t = tPhase;
                for (int j = 0; j < n; ++j)
                {
                    // The phases run ahead in copies, and the value after each sample is kept, so
                    // a batch cut short after k samples resumes at exactly that point.
                    factors[j] = vDepth > 0.0 ? vibratoAt (v) : 1.0;
                    tremolos[j] = tDepth > 0.0 ? tremoloAt (t) : 1.0f;
                    vibratoPhases[j] = v;
                    tremoloPhases[j] = t;
                }
            }

            // The sums and steps in locals, so that nothing is reloaded on
            // the sums' chain; a glide's steps change as it goes.
            auto place = [&] (auto glide) -> int
            {
                constexpr bool glides = decltype (glide)::value;
                const double mainStep = inc, layerStep = lInc, partnerStep = pInc;
                const double edge = limit, layerEdge = layerLimit, partnerEdge = partnerLimit;
                const float base = baseGain;
                double at = pos, layerAtNow = lPos, partnerAtNow = pPos;
                int j = 0;
                for (; j < n; ++j)
                {
                    // A new note starts at position 0, below this bound, so the checked loop plays
                    // its opening. NaN fails the test as well.
                    if (!(at >= 1.0 && at < edge))
                        break;
                    if (layerLive && !(layerAtNow >= 1.0 && layerAtNow < layerEdge))
                        break;
                    if (partnerLive && !(partnerAtNow >= 1.0 && partnerAtNow < partnerEdge))
                        break;
                    mainAt[j] = at;
                    layerAt[j] = layerAtNow;
                    partnerAt[j] = partnerAtNow;
                    gains[j] = levels[j] * base;
                    if constexpr (glides)
                    {
                        factors[j] = 1.0;
                        tremolos[j] = 1.0f;
                        // modulate moves the glide and the phases themselves, so it may run just
                        // for a sample that has passed the checks above. The increments it sets
                        // apply to this same sample's step, as in the checked loop.
                        modulate (factors[j], tremolos[j]);
                    }
                    const double f = factors[j];
                    if (layerLive)
                        layerAtNow += f * (glides ? lInc : layerStep);
                    if (partnerLive)
                        partnerAtNow += f * (glides ? pInc : partnerStep);
                    at += f * (glides ? inc : mainStep);
                }
                pos = at;
                lPos = layerAtNow;
                pPos = partnerAtNow;
                return j;
            };
            const int k = gliding ? place (std::true_type{}) : place (std::false_type{});
            // Now the k placed samples are settled: env takes the level of the last one, the hold
            // or delay loses k, and the phases move to where they stood after it. In a glide,
            // modulate has already moved the phases.
            if (k > 0)
            {
                env = levels[k - 1];
                if (state == holdState)
                    holdCount -= k;
                else if (state == delayState)
                    delayCount -= k;
                if (!gliding)
                {
                    vPhase = vibratoPhases[k - 1];
                    tPhase = tremoloPhases[k - 1];
                }
            }

            mixSpots ({ samples, layerLive ? layerZonePtr->samples : nullptr,
                        partnerLive ? partnerZonePtr->samples : nullptr, mainAt, layerAt, partnerAt, gains, tremolos,
                        mainLeft, mainRight, layerL, layerR, partnerL, partnerR, outL + i + done,
                        stereo ? outR + i + done : nullptr },
                      k);
            done += k;
            // The checked loop takes the sample at an edge or where the
            // envelope changes its state.
            if (k < n || n < room)
                break;
        }
        return done;
    };

    // With wideModulation off, the checked loop takes all the samples of a modulated note.
    const bool wideModulated = modulated && wideModulation;
    // A fast run leaves i at the first sample it did not do, and the rest of the pass does that
    // one with all the checks. So the loop moves on even when the run is empty.
    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (modulated)
        {
            if (wideModulated)
            {
                i += modulatedRunOf (i, numSamples - i);
                if (i >= numSamples)
                    break;
            }
        }
        else
        {
            // Each sounding zone can shorten the run but not lengthen it, so the final count is
            // clear for all of them.
            int run = clearRun (pos, inc, limit, numSamples - i);
            if constexpr (layered)
                run = clearSecondaryRun (*layerZonePtr, layerLoops, lPos, lInc, run);
            if constexpr (paired)
                run = clearSecondaryRun (*partnerZonePtr, partnerLoops, pPos, pInc, run);
            if (run > 0)
            {
                i += clearRunOf (i, run);
                if (i >= numSamples)
                    break;
            }
        }

        // Envelope, most frequent states first.
        bool ended = false;
        if (state == sustainState)
        {
            env = sustainAt;
            // A note whose sustain would be inaudible gives its voice back here instead of holding
            // it until the key is released.
            ended = sustainAt <= silence;
        }
        else if (state == releaseState)
        {
            env *= releaseBy;
            ended = env <= silence;
        }
        else if (state == decayState)
        {
            env *= decayBy;
            if (env <= sustainAt)
            {
                env = sustainAt;
                state = sustainState;
            }
        }
        else if (state == attackState)
        {
            env += step;
            // An overshoot is cut back to 1, so that hold and decay start from exactly full level.
            // A hold of zero samples is skipped.
            if (env >= 1.0f)
            {
                env = 1.0f;
                state = holdSamples > 0 ? holdState : decayState;
            }
        }
        else if (state == holdState)
        {
            if (--holdCount <= 0)
                state = decayState;
        }
        else if (state == delayState)
        {
            env = 0.0f;
            if (--delayCount <= 0)
                state = attackState;
        }
        else
            ended = true;

        if (!ended)
        {
            if (looping && pos >= loopEndD)
                pos = loopStartD + std::fmod (pos - loopStartD, loopLengthD);
            // If the loop end lies beyond the sample, pos gets here without a wrap, and the note
            // goes back to the loop start. Without a loop this is where the note ends.
            if (!(pos < lengthD))
            {
                if (looping)
                    pos = loopStartD;
                else
                    ended = true;
            }
        }
        if (ended)
        {
            // Returning here skips the write-back at the end, which would undo the reset and bring
            // the old envelope state back. The bank may be gone after this call, so the samples
            // must not be read again.
            stopVoiceNow();
            return;
        }

        const float gain = env * baseGain;
        // Near the edges some of the four points can fall outside the sample, so this uses
        // cubicAt, which is told the length, and not cubicInside.
        float value = cubicAt (samples, length, pos) * gain;

        double vibratoFactor = 1.0;
        float tremolo = 1.0f;
        if constexpr (modulated)
        {
            modulate (vibratoFactor, tremolo);
            if (tDepth > 0.0)
                value *= tremolo;
        }

        float addL = value * mainLeft;
        float addR = value * mainRight;

        if constexpr (layered)
        {
            if (secondaryPlayable (*layerZonePtr, lPos, state))
            {
                // The layer's level takes the envelope and velocity through gain but not the
                // tremolo; its step below does take the vibrato.
                const float lv = cubicAt (layerZonePtr->samples, layerZonePtr->length, lPos) * gain;
                addL += lv * layerL;
                addR += lv * layerR;
                lPos += vibratoFactor * lInc;
            }
        }

        if constexpr (paired)
        {
            if (secondaryPlayable (*partnerZonePtr, pPos, state))
            {
                // The other half of the stereo sample follows the main one, tremolo included.
                const float pv = cubicAt (partnerZonePtr->samples, partnerZonePtr->length, pPos) * gain * tremolo;
                addL += pv * partnerL;
                addR += pv * partnerR;
                pPos += vibratoFactor * pInc;
            }
        }

        if constexpr (stereo)
        {
            outL[i] += addL;
            outR[i] += addR;
        }
        else
        {
            outL[i] += (addL + addR) * 0.5f;
        }

        if constexpr (modulated)
            pos += vibratoFactor * inc;
        else
            pos += inc;
    }

    // glidePos and the increments are absent from this list because modulate works on the members
    // themselves.
    envState = state;
    level = env;
    delayLeft = delayCount;
    holdLeft = holdCount;
    mainPos = pos;
    layerPos = lPos;
    partnerPos = pPos;
    vibratoPhase = vPhase;
    tremoloPhase = tPhase;
}
} // namespace tembrel
