#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tembrel
{
// One preset of a bank: what a part or a MIDI program change chooses.
struct BankPreset
{
    juce::String name;
    int32_t bank = 0;
    int32_t program = 0;
};

// One playable zone of a preset: a key and velocity range over 16-bit mono
// samples that live in the bank (the SoundFont bytes or decoded SFZ audio).
struct SampleZone
{
    uint8_t lowKey = 0;
    uint8_t highKey = 127;
    uint8_t lowVelocity = 0;
    uint8_t highVelocity = 127;
    const int16_t* samples = nullptr;
    int32_t length = 0;
    int32_t loopStart = 0; // relative to samples
    int32_t loopEnd = 0;   // relative, exclusive
    double sampleRate = 44100.0;
    uint8_t rootKey = 60;
    int32_t pitchCorrection = 0; // cents
    int32_t coarseTune = 0;      // semitones
    int32_t fineTune = 0;        // cents
    float keyTracking = 100.0f;  // cents per key
    uint8_t loopMode = 0;        // 0 none, 1 continuous, 3 until release
    float attenuation = 0.0f;    // centibels
    float pan = 0.0f;            // -50 left .. 50 right
    int32_t exclusiveClass = 0;
    float delay = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float release = 0.015f;
    float sustain = 0.0f; // centibels below full level
    // Index in the same zone list of the other half of a linked stereo
    // sample, -1 for a mono zone; the voice plays both halves.
    int32_t stereoPartner = -1;

    bool containsKey (int key) const { return key >= lowKey && key <= highKey; }
    bool containsVelocity (int velocity) const { return velocity >= lowVelocity && velocity <= highVelocity; }
};

using ZoneList = std::vector<SampleZone>;
} // namespace tembrel
