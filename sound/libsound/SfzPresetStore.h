#pragma once

#include "sound/libsound/SampleZone.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tembrel
{
// One SFZ region as read from the text: a zone whose sample fields are
// still empty, plus where its audio comes from.
struct SfzRegion
{
    SampleZone zone;
    juce::File sampleFile;
    int64_t offset = 0;
    int64_t end = -1;       // -1: up to the last sample
    int32_t loopMode = -1;  // -1: not given
    int64_t loopStart = -1; // -1: not given
    int64_t loopEnd = -1;
};

// Decoded audio of one sample file.
struct SampleData
{
    juce::HeapBlock<int16_t> samples;
    int64_t length = 0;
    double sampleRate = 44100.0;
    int64_t loopStart = -1; // from the file's metadata, inclusive end
    int64_t loopEnd = -1;
};

// The audio side of an SFZ bank: regions per preset, decoded once per
// preset off the audio thread and then published for the voices.
class SfzPresetStore
{
public:
    // Longest sample file decoded, in frames (about 25 minutes at 44.1 kHz).
    static constexpr int64_t maxSampleFrames = int64_t (1) << 26;

    SfzPresetStore();
    ~SfzPresetStore();

    // One region list per preset; call before the bank is shared.
    void setRegions (std::vector<std::vector<SfzRegion>> regionsPerPreset);
    int presetCount() const { return (int) regions.size(); }
    const std::vector<SfzRegion>& presetRegions (int preset) const { return regions[(size_t) preset]; }

    // The published zones of a preset, or null while not decoded yet.
    const ZoneList* publishedZones (int preset) const;
    bool loadPresetSamples (int preset);

    // Decodes (once per path) a sample file; null when it cannot be read.
    const SampleData* loadWavSample (const juce::File& file);

private:
    std::vector<std::vector<SfzRegion>> regions;
    std::unique_ptr<std::atomic<const ZoneList*>[]> published;
    std::mutex loadMutex;
    std::vector<std::unique_ptr<ZoneList>> ownedLists;
    std::map<juce::String, std::unique_ptr<SampleData>> sampleCache;
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE (SfzPresetStore)
};

// The zone a region makes over decoded audio; false when it yields none.
bool sfzRegionZone (const SfzRegion& region, const SampleData& data, SampleZone& out);
} // namespace tembrel
