/*
 * Tests MultiSampler's part settings, preset lookup and rendering on synthetic sine banks, and how
 * it hands banks over between threads. A replaced bank is put aside and freed by a loader thread
 * once nothing else holds it. To see this, watchedBank makes banks whose deleter notes the freeing
 * thread in a FreedOn record, and waitFor polls that record. The last test compares whole renders
 * with the reverb's mix at zero and just above it.
 */
#include "SyntheticBank.h"

#include "sound/MultiSampler.h"
#include "sound/libsound/OrchestraVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using cantabel::test::makeSineBank;

TEST (MultiSampler, SettersClampAndOutsidePartsReadDefaults)
{
    MultiSampler s (false);
    s.installBank (makeSineBank (10));

    // Articulations clamp to 0 to 7, gains to 0 to 2 and the layer's mix to 0 to 1.
    s.setPartArticulation (3, 9);
    EXPECT_EQ (s.partArticulation (3), 7);
    s.setPartArticulation (3, -2);
    EXPECT_EQ (s.partArticulation (3), 0);
    s.setPartGain (0, 5.0f);
    EXPECT_FLOAT_EQ (s.partGain (0), 2.0f);
    s.setPartGain (0, -1.0f);
    EXPECT_FLOAT_EQ (s.partGain (0), 0.0f);
    // Program 12 is outside the ten presets and reads back as -1, no layer, while the mix is
    // stored as given.
    s.setPartLayer (0, 12, 0.0005f);
    EXPECT_EQ (s.partLayerProgram (0), -1);
    EXPECT_FLOAT_EQ (s.partLayerMix (0), 0.0005f);
    s.setPartLayer (0, 3, 7.0f);
    EXPECT_EQ (s.partLayerProgram (0), 3);
    EXPECT_FLOAT_EQ (s.partLayerMix (0), 1.0f);
    s.setPartLayer (0, -4, 0.5f);
    EXPECT_EQ (s.partLayerProgram (0), -1);

    // Part programs clamp to the ends of the bank where layers turn into -1: with ten presets 99
    // becomes 9 and -3 becomes 0.
    s.setPartProgram (5, 99);
    EXPECT_EQ (s.partProgram (5), 9);
    s.setPartProgram (5, -3);
    EXPECT_EQ (s.partProgram (5), 0);

    // Parts run from 0 to 44. Reading outside them gives the defaults: gain 1, no layer, program
    // 0.
    EXPECT_FLOAT_EQ (s.partGain (45), 1.0f);
    EXPECT_EQ (s.partLayerProgram (-1), -1);
    EXPECT_EQ (s.partProgram (99), 0);
    EXPECT_EQ (s.partArticulation (45), 0);
    EXPECT_FLOAT_EQ (s.partLayerMix (-1), 0.0f);
    s.setPartGain (45, 0.5f); // ignored, no crash
    s.setPartProgram (-1, 2);
}

TEST (MultiSampler, WithoutBankNothingIsStoredOrNamed)
{
    MultiSampler s (false);
    EXPECT_FALSE (s.hasBank());
    EXPECT_EQ (s.presetCount(), 0);
    // With no presets to clamp to, the program is dropped and not kept for a later bank.
    s.setPartProgram (2, 5);
    EXPECT_EQ (s.partProgram (2), 0);
    EXPECT_EQ (s.presetName (0), "");
    EXPECT_EQ (s.presetIndexByName ("Preset 0"), -1);
    s.preloadPartPresets();

    juce::AudioBuffer<float> out (2, 512);
    // A stray sample, to show that renderParts clears the output even when it has nothing to play.
    out.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    s.prepareSampler (44100.0, 512);
    s.renderParts (out, midi, {});
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1); // kept when there is nothing to play
}

TEST (MultiSampler, PresetNamesAndDescription)
{
    MultiSampler s (false);
    s.installBank (makeSineBank (3));
    EXPECT_EQ (s.presetCount(), 3);
    EXPECT_EQ (s.presetName (2), "Preset 2");
    EXPECT_EQ (s.presetName (3), "");
    EXPECT_EQ (s.presetName (-1), "");
    EXPECT_EQ (s.presetIndexByName ("Preset 1"), 1);
    // The name must match exactly, case included.
    EXPECT_EQ (s.presetIndexByName ("preset 1"), -1);
    EXPECT_EQ (s.presetIndexByName (""), -1);
    EXPECT_EQ (s.bankDescription(), juce::String::fromUTF8 ("sines.sf2 · 3 instrumentos"));
    EXPECT_EQ (s.bankPathOrStatus(), "/virtual/sines.sf2");
}

// 41 presets are just enough for index 40, the default of part 8. With 20 the same default clamps
// to 19, while part 9's default of 1 fits and stays.
TEST (MultiSampler, DefaultPresetsFollowTheInstrumentTable)
{
    MultiSampler big (false);
    big.installBank (makeSineBank (41));
    big.setDefaultPartPresets();
    EXPECT_EQ (big.partProgram (8), 40);
    EXPECT_EQ (big.partProgram (10), 0);
    EXPECT_EQ (big.partProgram (24), 36);
    EXPECT_EQ (big.partProgram (44), 30);

    MultiSampler small (false);
    small.installBank (makeSineBank (20));
    small.setDefaultPartPresets();
    EXPECT_EQ (small.partProgram (8), 19);
    EXPECT_EQ (small.partProgram (9), 1);
    // Without a map the instrument number is the preset index itself.
    EXPECT_FALSE (small.instrumentMapIsActive());
    EXPECT_EQ (small.presetForPartInstrument (3, 12), 12);
    // The number passes through without clamping, so a caller can get an index that is outside the
    // bank.
    EXPECT_EQ (small.presetForPartInstrument (3, -5), -5);
}

namespace
{
// A bank that records on which thread it was freed.
struct FreedOn
{
    std::atomic<bool> freed{ false };
    std::atomic<bool> onLoaderThread{ false };
};

std::shared_ptr<const tembrel::SF2File> watchedBank (FreedOn& record)
{
    // A new object is needed because the deleter has to be given when the shared pointer is made.
    auto source = makeSineBank (2);
    auto* raw = new tembrel::SF2File();
    // Swapping hands over the sample block at its present address, so pointers into it from the
    // zones copied below would stay valid.
    raw->data.swapWith (source->data);
    raw->dataSize = source->dataSize;
    raw->presets = source->presets;
    raw->zones = source->zones;
    raw->path = source->path;
    return std::shared_ptr<const tembrel::SF2File> (
        raw,
        [&record] (const tembrel::SF2File* b)
        {
            // JUCE returns null for a thread it did not start, such as a std::thread, and that
            // counts as not the loader. The loader is known by its name, so renaming it breaks
            // these tests.
            auto* t = juce::Thread::getCurrentThread();
            record.onLoaderThread = t != nullptr && t->getThreadName() == "Lector de presets SFZ";
            // Set after onLoaderThread, so whoever sees freed as true can rely on the other flag.
            record.freed = true;
            delete b;
        });
}

// Sleeps 5 ms at a time, so 2000 ms means at most 400 rounds. The last load also catches a flag
// set during the final sleep.
bool waitFor (const std::atomic<bool>& flag, int ms)
{
    for (int i = 0; i < ms / 5 && !flag.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return flag.load();
}
} // namespace

TEST (MultiSampler, ReplacedBankIsFreedByTheLoaderThread)
{
    FreedOn record; // outlives the sampler, whose banks report into it
    MultiSampler s (false);
    s.installBank (watchedBank (record));
    s.prepareSampler (44100.0, 512);

    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    // This note gets no note-off, and its bank must be freed all the same once it is replaced.
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
    s.renderParts (out, midi, {});

    s.installBank (makeSineBank (2));
    // installBank must leave the freeing to the loader, which then has up to two seconds.
    EXPECT_FALSE (record.freed.load());
    ASSERT_TRUE (waitFor (record.freed, 2000));
    EXPECT_TRUE (record.onLoaderThread.load());
    EXPECT_EQ (s.retiredBankCount(), 0);
}

TEST (MultiSampler, VoiceKeepsItsBankAliveUntilTheNoteEnds)
{
    // A voice that started on a bank just before it was replaced keeps
    // playing it; the loader frees it only after that note ends.
    FreedOn record; // outlives the sampler, whose banks report into it
    MultiSampler s (false);
    s.installBank (watchedBank (record));
    auto replacement = makeSineBank (2);

    tembrel::OrchestraSynthesiser synth;
    // The synthesiser takes ownership of the voice and the sound; the raw pointers are only for
    // looking at them.
    auto* voice = new tembrel::OrchestraVoice();
    synth.addVoice (voice);
    auto* sound = new tembrel::OrchestraSound (&synth);
    sound->setBank (s.currentBank());
    synth.addSound (sound);
    synth.setCurrentPlaybackSampleRate (44100.0);
    synth.noteOn (1, 69, 1.0f);
    ASSERT_NE (voice->mainZone(), nullptr);

    // Sound and sampler both move to the new bank, which leaves the playing voice as the holder
    // that keeps the old one alive.
    sound->setBank (replacement);
    s.installBank (replacement);
    // Gives the loader ample time to free the bank too early, if it were going to.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    EXPECT_FALSE (record.freed.load());
    EXPECT_EQ (s.retiredBankCount(), 1);

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    voice->renderNextBlock (out, 0, 256);
    EXPECT_GT (out.getMagnitude (0, 0, 256), 0.01f);

    // Without a tail the voice ends at once and lets go of the bank, so the loader may free it.
    synth.allNotesOff (0, false);
    ASSERT_TRUE (waitFor (record.freed, 2000));
    EXPECT_TRUE (record.onLoaderThread.load());
}

TEST (MultiSampler, HandOverWhileTheAudioThreadPlays)
{
    // Run under ThreadSanitizer too: banks replaced while another thread
    // renders note after note; every replaced bank ends up freed, never by
    // the rendering thread.
    std::vector<std::unique_ptr<FreedOn>> records;
    // Each record keeps a fixed address, which the deleters' references need. Declared before the
    // sampler, the records also outlive its banks.
    for (int i = 0; i < 12; ++i)
        records.push_back (std::make_unique<FreedOn>());
    MultiSampler s (false);
    s.prepareSampler (44100.0, 256);
    s.installBank (watchedBank (*records[0]));

    std::atomic<bool> stop{ false };
    std::atomic<bool> renderingFreedOne{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (2, 256);
            juce::MidiBuffer midi;
            int note = 40;
            while (!stop.load())
            {
                // The note started at sample 3 overlaps the one from the block before, which is
                // released at sample 100.
                for (int p = 0; p < 16; ++p)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (p + 1, note, 0.8f), 3);
                    midi.addEvent (juce::MidiMessage::noteOff (p + 1, note - 1), 100);
                }
                note = note >= 90 ? 40 : note + 1;
                s.renderParts (out, midi, {});
            }
            for (auto& r : records)
                if (r->freed.load() && !r->onLoaderThread.load())
                    renderingFreedOne = true;
        });

    for (int i = 1; i < (int) records.size(); ++i)
    {
        // The pause lets the other thread render between swaps, while the two calls after the swap
        // use the current bank from this thread.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        s.installBank (watchedBank (*records[(size_t) i]));
        s.setPartProgram (i % 45, i);
        s.presetName (1);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    stop = true;
    audio.join();
    s.allPartsNotesOff();

    // Leaves out the last bank, which is still installed and must not have been freed.
    for (int i = 0; i + 1 < (int) records.size(); ++i)
    {
        ASSERT_TRUE (waitFor (records[(size_t) i]->freed, 3000)) << i;
        EXPECT_TRUE (records[(size_t) i]->onLoaderThread.load()) << i;
    }
    EXPECT_FALSE (records.back()->freed.load());
    EXPECT_FALSE (renderingFreedOne.load());
}

namespace
{
// A note on part 1 then its release, rendered in blocks of `block`, with the
// reverb's mix set before the first block and changed to `laterMix` halfway.
std::vector<float> renderWithMix (float mix, float laterMix, int block)
{
    MultiSampler s (false);
    s.installBank (makeSineBank (4));
    s.prepareSampler (44100.0, block);
    s.reverbMix = mix;
    const int total = 44100;
    std::vector<float> left;
    juce::AudioBuffer<float> out (2, block);
    for (int at = 0; at < total; at += block)
    {
        if (at >= total / 2)
            s.reverbMix = laterMix;
        juce::MidiBuffer midi;
        if (at == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 7);
        // Puts the note-off into the block that holds sample 30000: with blocks of 512 that is the
        // one starting at 29696, at offset 304.
        if (at <= 30000 && 30000 < at + block)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 30000 - at);
        s.renderParts (out, midi, {});
        // Whole blocks are kept, so the result can be longer than the total: 87 blocks of 512 make
        // 44544 samples.
        left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + block);
    }
    return left;
}
} // namespace

TEST (MultiSampler, ReverbAtMixZeroIsSkippedWithTheSameOutput)
{
    // A mix too small to reach the output's precision runs the framework's
    // reverb for real; mix 0 skips it once its gains have settled.
    for (const int block : { 512, 61, 4096 })
    {
        const auto skipped = renderWithMix (0.0f, 0.0f, block);
        const auto run = renderWithMix (1.0e-30f, 1.0e-30f, block);
        ASSERT_EQ (skipped.size(), run.size());
        float loudest = 0.0f;
        for (size_t i = 0; i < skipped.size(); ++i)
        {
            ASSERT_NEAR (skipped[i], run[i], 1.0e-20f) << "block " << block << ", sample " << i;
            loudest = juce::jmax (loudest, std::abs (skipped[i]));
        }
        // Two silent renders would agree as well, so the note has to be heard.
        EXPECT_GT (loudest, 0.01f);
    }
}
