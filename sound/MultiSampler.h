#pragma once

#include "model/PartCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The bank a sampler plays; the audio thread sees it through an atomic
// shared pointer and never frees it.
struct SoundBank
{
    juce::String path;
    juce::StringArray presetNames;
};

// The 45-part sampler. Per-part instrument settings are atomics shared with
// the audio thread.
class MultiSampler
{
public:
    MultiSampler();
    ~MultiSampler();

    void prepareSampler (double sampleRate, int blockSize);
    void releaseSampler();
    // Renders one block; every MIDI event goes to parts[index] when that
    // entry exists and is not negative, else to its channel - 1.
    void renderParts (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::vector<int>& parts);
    void allPartsNotesOff();

    bool loadSoundBank (const juce::String& path);
    void preloadPartPresets();

    int partProgram (int part) const;
    int partLayerProgram (int part) const;
    float partLayerMix (int part) const;
    int partArticulation (int part) const;
    float partGain (int part) const;

    void setPartProgram (int part, int preset);
    void setPartLayer (int part, int layerPreset, float mix);
    void setPartArticulation (int part, int code);
    void setPartGain (int part, float gain);

    juce::String presetName (int index) const;
    int presetIndexByName (const juce::String& name) const;
    int presetForPartInstrument (int part, int instrument) const;

    std::shared_ptr<const SoundBank> currentBank() const { return std::atomic_load (&bank); }
    juce::String statusText() const;
    bool isPrepared() const { return prepared.load(); }

    std::atomic<float> reverbMix { 0.16f };
    std::atomic<float> masterGain { 1.0f };
    std::atomic<float> articulation { 1.0f };
    std::atomic<bool> requestControllerReset { false };
    juce::Reverb reverb;

private:
    std::shared_ptr<const SoundBank> bank;
    std::array<std::atomic<int>, partCount> programs {};
    std::array<std::atomic<int>, partCount> layerPrograms {};
    std::array<std::atomic<float>, partCount> layerMixes {};
    std::array<std::atomic<int>, partCount> articulations {};
    std::array<std::atomic<float>, partCount> gains {};
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetRequested { false };
    double sampleRate = 44100.0;
    mutable juce::CriticalSection bankLock;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE (MultiSampler)
};
