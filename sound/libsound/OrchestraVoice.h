#pragma once

#include "sound/libsound/OrchestraSound.h"
#include "sound/libsound/PartVoiceParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace tembrel
{
// Plays one note from the zones of a bank preset: cubic interpolation of
// 16-bit samples, a delay-attack-hold-decay-sustain-release envelope, loops,
// an optional layer zone from a second preset, the other half of a linked
// stereo sample, and the part's expression taken when the note starts.
class OrchestraVoice : public juce::SynthesiserVoice
{
public:
    // Any pointer may be null: the voice then reads fixed defaults.
    OrchestraVoice (const std::atomic<float>* attackScale = nullptr, const std::atomic<float>* articulation = nullptr,
                    const std::atomic<float>* transposeSemitones = nullptr, const PartVoiceParams* params = nullptr);
    ~OrchestraVoice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // The first zone whose ranges hold the note and velocity; an SFZ bank
    // stretches its outermost zones by up to 12 semitones.
    static const SampleZone* findZoneForNote (const ZoneList& zones, int note, int velocity, bool sfz);

    // Ends the note at once: no tail, bank released.
    void stopVoiceNow();

    enum EnvelopeState
    {
        idle = 0,
        delayState,
        attackState,
        holdState,
        decayState,
        sustainState,
        releaseState
    };
    int envelopeState() const { return envState; }
    float envelopeLevel() const { return level; }
    const SampleZone* mainZone() const { return zone; }
    const SampleZone* layerZone() const { return layer; }
    double mainIncrement() const { return mainInc; }
    float leftGain() const { return panLeft; }
    float rightGain() const { return panRight; }

    // Off: a modulated note (vibrato, tremolo, glide) plays every sample
    // through the checked loop, as the side-by-side loop's yardstick.
    void setWideModulation (bool on) { wideModulation = on; }
    // Off: a note with a layer or a stereo half plays its clear runs four
    // at a time, as the eight-at-a-time loop's yardstick (the same bytes).
    void setWideLayers (bool on) { wideLayers = on; }

private:
    template <bool modulated, bool layered, bool paired, bool stereo>
    void renderSamples (float* outL, float* outR, int numSamples);
    double zoneIncrement (const SampleZone& z, double noteNumber) const;
    void updateIncrements();
    void updatePitchBend (int wheel);

    const SampleZone* zone = nullptr;
    const SampleZone* layer = nullptr;
    const SampleZone* partner = nullptr;
    std::shared_ptr<const SF2File> bank;

    double layerPos = 0.0;
    double layerInc = 1.0;
    float layerMixLevel = 0.0f;
    double partnerPos = 0.0;
    double partnerInc = 1.0;

    int note = 60;
    double mainPos = 0.0;
    double mainInc = 1.0;

    float pitchBend = 0.0f;
    float velocityGain = 1.0f;
    float zoneGain = 1.0f;
    float panLeft = 1.0f;
    float panRight = 1.0f;
    float layerGain = 1.0f;
    float layerLeft = 1.0f;
    float layerRight = 1.0f;
    float partnerGain = 1.0f;
    float partnerLeft = 1.0f;
    float partnerRight = 1.0f;

    int envState = idle;
    float level = 0.0f;
    float sustainLevel = 0.0f;
    float attackStep = 1.0f;
    float attackBaseStep = 1.0f;
    float decayFactor = 0.0f;
    float releaseFactor = 0.0f;
    float releaseTime = 0.015f;
    int64_t delayLeft = 0;
    int64_t holdLength = 0;
    int64_t holdLeft = 0;

    const std::atomic<float>* attackScaleSource;
    const std::atomic<float>* articulationSource;
    const std::atomic<float>* transposeSource;
    const PartVoiceParams* params;

    double releaseScale = 1.0;
    double tuning = 0.0;
    double attackSpeed = 1.0;
    double vibratoDepth = 0.0;
    double vibratoStep = 0.0;
    double vibratoPhase = 0.0;
    double tremoloDepth = 0.0;
    double tremoloStep = 0.0;
    double tremoloPhase = 0.0;

    // What the increments were last worked out with.
    float incrementsTranspose = 0.0f;
    double incrementsRate = 0.0;

    double glideStart = 60.0;
    double glideTarget = 60.0;
    double glidePos = 1.0;
    double glideStep = 0.0;
    int lastNote = -1;
    bool wideModulation = true;
    bool wideLayers = true;

    JUCE_DECLARE_NON_COPYABLE (OrchestraVoice)
};
} // namespace tembrel
