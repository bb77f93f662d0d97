#include "sound/libsound/SfzPresetStore.h"
#include "sound/MultiSampler.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

using tembrel::SfzRegion;

namespace
{
class SfzStore : public cantabel::test::TempFolderTest
{
protected:
    // A WAV of a ramp 0, 1, 2, ... (in 1/32767 steps), with an optional loop.
    juce::File writeWav (const juce::String& name, int frames, int channels, int loopStart = -1, int loopEnd = -1)
    {
        auto file = folder.getChildFile (name);
        juce::StringPairArray meta;
        if (loopStart >= 0)
        {
            meta.set ("NumSampleLoops", "1");
            meta.set ("Loop0Identifier", "0");
            meta.set ("Loop0Type", "0");
            meta.set ("Loop0Start", juce::String (loopStart));
            meta.set ("Loop0End", juce::String (loopEnd));
            meta.set ("Loop0Fraction", "0");
            meta.set ("Loop0PlayCount", "0");
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned) channels, 16, meta, 0));
        juce::AudioBuffer<float> b (channels, frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                b.setSample (c, i, (float) ((i % 1000) + c * 100) / 32767.0f);
        writer->writeFromAudioSampleBuffer (b, 0, frames);
        return file;
    }

    static SfzRegion region (const juce::File& f)
    {
        SfzRegion r;
        r.sampleFile = f;
        return r;
    }

    static std::shared_ptr<tembrel::SF2File> bankOf (std::vector<std::vector<SfzRegion>> presets)
    {
        auto bank = std::make_shared<tembrel::SF2File>();
        for (size_t i = 0; i < presets.size(); ++i)
            bank->presets.push_back ({ "p" + juce::String ((int) i), 0, (int) i });
        bank->sfzStore = std::make_unique<tembrel::SfzPresetStore>();
        bank->sfzStore->setRegions (std::move (presets));
        bank->path = "/virtual/bank";
        return bank;
    }
};
} // namespace

TEST_F (SfzStore, RegionWindowsAndLoops)
{
    const auto plain = writeWav ("plain.wav", 1000, 1);
    const auto looped = writeWav ("looped.wav", 1000, 1, 100, 599);

    struct Case
    {
        juce::File file;
        int64_t offset, end;
        int32_t mode;
        int64_t loopStart, loopEnd;
        int length, first, zoneLoopStart, zoneLoopEnd, zoneMode;
    };
    const Case cases[] = {
        { plain, 0, -1, -1, -1, -1, 1000, 0, 0, 0, 0 },
        { plain, 700, 300, -1, -1, -1, 1, 700, 0, 0, 0 },    // end before offset: one sample
        { plain, 5000, -1, -1, -1, -1, 1, 999, 0, 0, 0 },    // offset beyond the file
        { plain, 0, -1, -1, 100, 599, 1000, 0, 0, 0, 0 },    // loop points without a mode
        { plain, 0, -1, 1, 100, 599, 1000, 0, 100, 600, 1 }, // with a mode
        { looped, 0, -1, -1, -1, -1, 1000, 0, 100, 600, 1 }, // the file's own loop
        { looped, 50, -1, -1, -1, -1, 950, 50, 50, 550, 1 }, // relative to the offset
        { looped, 0, 400, -1, -1, -1, 401, 0, 0, 0, 0 },     // file loop past the region's end
        { looped, 0, -1, 0, -1, -1, 1000, 0, 0, 0, 0 },      // mode 0: no loop
        { looped, 0, -1, 3, -1, -1, 1000, 0, 100, 600, 3 },
        { plain, 0, -1, 1, 300, 300, 1000, 0, 0, 0, 0 },    // empty loop removed
        { plain, 200, -1, 1, 100, 599, 800, 200, 0, 0, 0 }, // loop starts before the offset
    };
    int index = 0;
    for (const auto& c : cases)
    {
        auto r = region (c.file);
        r.offset = c.offset;
        r.end = c.end;
        r.loopMode = c.mode;
        r.loopStart = c.loopStart;
        r.loopEnd = c.loopEnd;
        auto bank = bankOf ({ { r } });
        ASSERT_TRUE (bank->loadPresetSamples (0));
        const auto& zones = bank->presetZones (0);
        ASSERT_EQ (zones.size(), 1u) << index;
        const auto& z = zones[0];
        EXPECT_EQ (z.length, c.length) << index;
        EXPECT_EQ (z.samples[0], (int16_t) (c.first % 1000)) << index;
        EXPECT_EQ (z.loopStart, c.zoneLoopStart) << index;
        EXPECT_EQ (z.loopEnd, c.zoneLoopEnd) << index;
        EXPECT_EQ ((int) z.loopMode, c.zoneMode) << index;
        EXPECT_DOUBLE_EQ (z.sampleRate, 48000.0);
        ++index;
    }
}

TEST_F (SfzStore, PresetZonesBeforeAndAfterLoading)
{
    const auto a = writeWav ("a.wav", 100, 2);
    const auto missing = folder.getChildFile ("missing.wav");
    auto bank = bankOf ({ { region (a), region (missing), region (a) }, { region (missing) } });
    EXPECT_TRUE (bank->presetZones (0).empty());
    EXPECT_TRUE (bank->presetZones (-1).empty());
    EXPECT_TRUE (bank->presetZones (2).empty());
    EXPECT_FALSE (bank->loadPresetSamples (2));
    EXPECT_TRUE (bank->loadPresetSamples (1));
    EXPECT_TRUE (bank->presetZones (1).empty()); // its only sample cannot be read
    ASSERT_TRUE (bank->loadPresetSamples (0));
    ASSERT_EQ (bank->presetZones (0).size(), 2u);
    // Stereo is the average of the channels: (i + i + 100) / 2.
    EXPECT_EQ (bank->presetZones (0)[0].samples[10], 60);
    // One decode per file: both regions share the samples.
    EXPECT_EQ (bank->presetZones (0)[0].samples, bank->presetZones (0)[1].samples);
}

TEST_F (SfzStore, TwoThreadsDecodeAPresetOnce)
{
    const auto a = writeWav ("a.wav", 200000, 1);
    auto bank = bankOf ({ { region (a), region (a) } });
    const tembrel::ZoneList* seen[2] = {};
    std::thread t1 (
        [&]
        {
            bank->loadPresetSamples (0);
            seen[0] = &bank->presetZones (0);
        });
    std::thread t2 (
        [&]
        {
            bank->loadPresetSamples (0);
            seen[1] = &bank->presetZones (0);
        });
    t1.join();
    t2.join();
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0]->size(), 2u);
}

TEST_F (SfzStore, HostileSampleFilesAreRefusedWithoutCrashing)
{
    // A WAV whose data chunk claims four thousand million bytes.
    juce::MemoryOutputStream m;
    m.write ("RIFF", 4);
    m.writeInt (36 + 16);
    m.write ("WAVEfmt ", 8);
    m.writeInt (16);
    m.writeShort (1);
    m.writeShort (1);
    m.writeInt (44100);
    m.writeInt (88200);
    m.writeShort (2);
    m.writeShort (16);
    m.write ("data", 4);
    m.writeInt ((int) 0xFFFFFFF0u);
    for (int i = 0; i < 16; ++i)
        m.writeShort ((short) i);
    const auto huge = folder.getChildFile ("huge.wav");
    huge.replaceWithData (m.getData(), m.getDataSize());
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio at all");

    auto bank = bankOf ({ { region (huge), region (garbage) } });
    EXPECT_TRUE (bank->loadPresetSamples (0));
    for (const auto& z : bank->presetZones (0))
    {
        EXPECT_LE (z.length, (int32_t) tembrel::SfzPresetStore::maxSampleFrames);
        EXPECT_EQ (z.samples[3], 3);
    }
}

TEST_F (SfzStore, SamplerPreloadsOnlyThePresetsPartsUse)
{
    const auto a = writeWav ("a.wav", 100, 1);
    std::vector<std::vector<SfzRegion>> presets (6, { region (a) });
    auto bank = bankOf (presets);
    MultiSampler s (false);
    s.installBank (bank);
    for (int p = 0; p < partCount; ++p)
        s.setPartProgram (p, p == 7 ? 3 : 1);
    s.setPartLayer (9, 5, 0.5f);
    s.preloadPartPresets();
    // Preset 0 is every part's preset until the calls above: the loader
    // thread may already have decoded it.
    EXPECT_FALSE (bank->presetZones (1).empty());
    EXPECT_TRUE (bank->presetZones (2).empty());
    EXPECT_FALSE (bank->presetZones (3).empty());
    EXPECT_TRUE (bank->presetZones (4).empty());
    EXPECT_FALSE (bank->presetZones (5).empty());
}
