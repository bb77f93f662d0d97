/*
 * Decodes the sample files of an SFZ bank to 16-bit mono and publishes, per preset, a zone list
 * that other threads can read without taking the mutex. loadPresetSamples walks a preset's regions
 * under that mutex, takes each file's audio from a cache keyed by path, cuts a zone from it and
 * stores the finished list in the preset's atomic slot. Zones point into the cached audio, so they
 * are valid only while the store lives. setRegions has to run first, since it creates the slots.
 */
#include "sound/libsound/SfzPresetStore.h"

#include "sound/libsound/SfzPaths.h"

#include <cmath>
#include <new>

namespace tembrel
{
namespace
{
constexpr int decodeChunkFrames = 16384;

// Clamping comes before the cast because converting an out-of-range float to an integer is
// undefined. 1.0 gives 32767 and -1.0 gives -32767.
int16_t toSample16 (float v)
{
    if (std::isnan (v))
        return 0;
    return (int16_t) juce::jlimit (-32768.0f, 32767.0f, std::round (v * 32767.0f));
}
} // namespace

SfzPresetStore::SfzPresetStore()
{
    formats.registerBasicFormats();
}

SfzPresetStore::~SfzPresetStore() = default;

void SfzPresetStore::setRegions (std::vector<std::vector<SfzRegion>> regionsPerPreset)
{
    regions = std::move (regionsPerPreset);
    published.reset (new std::atomic<const ZoneList*>[regions.size()]);
    for (size_t i = 0; i < regions.size(); ++i)
        published[i].store (nullptr);
}

const ZoneList* SfzPresetStore::publishedZones (int preset) const
{
    if (preset < 0 || preset >= presetCount())
        return nullptr;
    return published[(size_t) preset].load (std::memory_order_acquire);
}

bool sfzRegionZone (const SfzRegion& region, const SampleData& data, SampleZone& out)
{
    const int64_t n = data.length;
    if (n <= 0 || data.samples == nullptr)
        return false;
    const int64_t first = juce::jlimit<int64_t> (0, n - 1, region.offset);
    // The end is inclusive: 1000 frames with offset 200 and end 5000 keep 200 to 999, which is 800
    // frames.
    const int64_t last = region.end < 0 ? n - 1 : juce::jlimit<int64_t> (first, n - 1, region.end);

    out = region.zone;
    out.samples = data.samples.get() + first;
    out.length = (int32_t) (last - first + 1);
    out.sampleRate = data.sampleRate;

    const int64_t loopStart = region.loopStart >= 0 ? region.loopStart : data.loopStart;
    const int64_t loopEnd = region.loopEnd >= 0 ? region.loopEnd : data.loopEnd;
    int mode = region.loopMode;
    // Without a loop mode only a loop in the file's own metadata turns looping on; loop points in
    // the region's text alone do not.
    if (mode < 0)
        mode = (data.loopStart >= 0 && data.loopStart < data.loopEnd) ? 1 : 0;

    out.loopStart = 0;
    out.loopEnd = 0;
    out.loopMode = 0;
    if (mode != 0)
    {
        // The given loop points count from the start of the file, the zone's from its first kept
        // frame: first 100 with a loop of 300 to 499 gives 200 to 400. A loop shorter than two
        // frames or reaching outside the kept part leaves the zone unlooped.
        const int64_t s = loopStart - first;
        const int64_t e = loopEnd - first + 1; // the file's loop end is inclusive
        if (s >= 0 && s + 1 < e && e <= out.length)
        {
            out.loopStart = (int32_t) s;
            out.loopEnd = (int32_t) e;
            out.loopMode = (uint8_t) mode;
        }
    }
    return true;
}

bool SfzPresetStore::loadPresetSamples (int preset)
{
    if (preset < 0 || preset >= presetCount())
        return false;
    if (publishedZones (preset) != nullptr)
        return true;

    const std::lock_guard<std::mutex> lock (loadMutex);
    // Another thread may have published the preset while this one waited for the lock.
    if (publishedZones (preset) != nullptr)
        return true;

    auto list = std::make_unique<ZoneList>();
    list->reserve (regions[(size_t) preset].size());
    for (const auto& region : regions[(size_t) preset])
    {
        // Leaving here publishes nothing; a later call builds the list anew but reuses the files
        // already decoded.
        if (juce::Thread::currentThreadShouldExit())
            return false;
        const auto* data = loadWavSample (region.sampleFile);
        if (data == nullptr)
            continue;
        SampleZone zone;
        if (sfzRegionZone (region, *data, zone))
            list->push_back (zone);
    }

    const ZoneList* raw = list.get();
    // The list is complete and owned before the release store, so a reader's acquire load sees all
    // its zones. Growing ownedLists moves the pointers, not the lists.
    ownedLists.push_back (std::move (list));
    published[(size_t) preset].store (raw, std::memory_order_release);
    return true;
}

// Changes the cache without locking: loadPresetSamples already holds loadMutex, which one thread
// cannot lock twice.
const SampleData* SfzPresetStore::loadWavSample (const juce::File& file)
{
    const auto key = file.getFullPathName();
    if (const auto found = sampleCache.find (key); found != sampleCache.end())
        return found->second.get();

    std::unique_ptr<SampleData> result;
    // Only regular files: a FIFO or a device would block or never end.
    std::unique_ptr<juce::AudioFormatReader> reader (isRegularFile (file) ? formats.createReaderFor (file) : nullptr);
    if (reader != nullptr && reader->lengthInSamples >= 1 && reader->lengthInSamples <= maxSampleFrames)
    {
        const int64_t length = reader->lengthInSamples;
        const int channels = reader->numChannels <= 1 ? 1 : 2;
        auto data = std::make_unique<SampleData>();
        // A failed allocation leaves the block null instead of aborting.
        data->samples.malloc ((size_t) length);
        if (data->samples != nullptr)
        {
            juce::AudioBuffer<float> chunk (channels, decodeChunkFrames);
            bool ok = true;
            for (int64_t pos = 0; pos < length && ok; pos += decodeChunkFrames)
            {
                // A thread asked to exit stops here; the file is not marked
                // as failed, so another reader of a shared bank decodes it.
                if (juce::Thread::currentThreadShouldExit())
                    return nullptr;
                const int count = (int) std::min<int64_t> (decodeChunkFrames, length - pos);
                ok = reader->read (&chunk, 0, count, pos, true, channels > 1);
                const float* l = chunk.getReadPointer (0);
                const float* r = chunk.getReadPointer (channels - 1);
                for (int i = 0; i < count && ok; ++i)
                    data->samples[pos + i] = toSample16 (channels > 1 ? (l[i] + r[i]) * 0.5f : l[i]);
            }
            if (ok)
            {
                data->length = length;
                data->sampleRate = reader->sampleRate > 100.0 ? reader->sampleRate : 44100.0;
                const auto& meta = reader->metadataValues;
                if (meta.getValue ("NumSampleLoops", "0").getIntValue() > 0)
                {
                    data->loopStart = meta.getValue ("Loop0Start", "-1").getLargeIntValue();
                    data->loopEnd = meta.getValue ("Loop0End", "-1").getLargeIntValue();
                }
                result = std::move (data);
            }
        }
    }

    const SampleData* raw = result.get();
    // A null result is cached too, so an unreadable file is not tried again.
    sampleCache[key] = std::move (result);
    return raw;
}
} // namespace tembrel
