/*
 * Builds a sound bank in memory from descriptions of sine waves. The samples of all zones lie one
 * after another in a single block that the bank owns, and each built zone holds a raw pointer into
 * it, so a zone is usable only while its bank lives. Each preset gets its own copy of the same
 * zone list, all pointing at the same samples.
 */
#pragma once

#include "sound/libsound/SF2File.h"

#include <cmath>
#include <memory>
#include <vector>

namespace cantabel::test
{
// One sine zone of a synthetic in-memory bank.
struct SineZone
{
    // Key 69 is A4, so the two defaults agree; a zone with another frequency needs a matching root
    // key to sound in tune.
    double frequency = 440.0;
    int rootKey = 69;
    int lowKey = 0;
    int highKey = 127;
    double sampleRate = 44100.0;
    int length = 44100;   // samples
    bool looped = true;   // loops over the whole sample (whole cycles at 440 Hz)
    uint8_t loopMode = 1; // used when looped
    float amplitude = 0.5f;
    float delay = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.015f;
    float pan = 0.0f;
    int exclusiveClass = 0;
};

// A bank whose presets each hold the given zones over generated sines; the
// samples live in the bank's own data block, as a SoundFont's do.
inline std::shared_ptr<tembrel::SF2File> makeSineBank (int presetCount, const std::vector<SineZone>& zones,
                                                       const juce::String& path = "/virtual/sines.sf2")
{
    auto bank = std::make_shared<tembrel::SF2File>();
    size_t total = 0;
    for (const auto& z : zones)
        total += (size_t) z.length;
    // Allocated once for the sum of all lengths, since the zones keep pointers into it. The 16
    // extra elements stay zero and are not counted in dataSize.
    bank->data.calloc (total * sizeof (int16_t) + 16);
    bank->dataSize = total * sizeof (int16_t);
    auto* samples = reinterpret_cast<int16_t*> (bank->data.get());

    std::vector<tembrel::SampleZone> built;
    size_t offset = 0;
    for (const auto& z : zones)
    {
        // Amplitude 0.5 peaks near 16383; above 1.0 the result would no longer fit 16 bits.
        for (int i = 0; i < z.length; ++i)
            samples[offset + (size_t) i] = (int16_t) std::lround (
                32767.0 * z.amplitude *
                std::sin (2.0 * juce::MathConstants<double>::pi * z.frequency * i / z.sampleRate));
        tembrel::SampleZone s;
        s.lowKey = (uint8_t) z.lowKey;
        s.highKey = (uint8_t) z.highKey;
        s.samples = samples + offset;
        s.length = z.length;
        s.sampleRate = z.sampleRate;
        s.rootKey = (uint8_t) z.rootKey;
        if (z.looped)
        {
            s.loopStart = 0;
            s.loopEnd = z.length;
            s.loopMode = z.loopMode;
        }
        s.delay = z.delay;
        s.attack = z.attack;
        s.hold = z.hold;
        s.decay = z.decay;
        s.sustain = z.sustain;
        s.release = z.release;
        s.pan = z.pan;
        s.exclusiveClass = z.exclusiveClass;
        built.push_back (s);
        offset += (size_t) z.length;
    }
    for (int p = 0; p < presetCount; ++p)
    {
        // The second number wraps at 128 and carries into the first: preset 130 gets 1 and 2.
        // presets and zones grow together, so one index serves both.
        bank->presets.push_back ({ "Preset " + juce::String (p), p / 128, p % 128 });
        bank->zones.push_back (built);
    }
    bank->path = path;
    return bank;
}

inline std::shared_ptr<tembrel::SF2File> makeSineBank (int presetCount = 4)
{
    return makeSineBank (presetCount, { SineZone{} });
}
} // namespace cantabel::test
