// "calibracion.mid" as the program writes it, rendered by fluidsynth with
// Debian's GM bank and played into the plug-in under a 120 BPM play head.
#include "balance/CalibrationMidi.h"
#include "balance/CalibrationSignal.h"
#include "balance/TrackLayoutState.h"
#include "model/libbase/PartCatalogue.h"
#include "plugins/redivivi/RediviviTestSupport.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

using namespace cantabel::test;

namespace
{
// A system file that may be absent; the test is skipped without it or without the fluidsynth
// program.
const juce::File bank ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Ungated BS.1770 loudness of samples [from, to) by libebur128.
double referenceLufs (const std::vector<std::vector<float>>& signal, double rate, int64_t from, int64_t to)
{
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M);
    const double ms = (double) (to - from) * 1000.0 / rate;
    // libebur128 refuses a window longer than its maximum, so this is raised to the whole span
    // plus a margin. For 98 blocks of 512 samples at 48 kHz, 1045.33 ms, the maximum becomes 1056
    // ms.
    ebur128_set_max_window (state, (unsigned long) std::ceil (ms) + 10);
    std::vector<float> interleaved ((size_t) (to - from) * 2);
    for (int64_t i = from; i < to; ++i)
        for (size_t c = 0; c < 2; ++c)
            interleaved[(size_t) (i - from) * 2 + c] = signal[std::min (c, signal.size() - 1)][(size_t) i];
    ebur128_add_frames_float (state, interleaved.data(), (size_t) (to - from));
    double lufs = -1000.0;
    // The window ends at the last frame added. Rounding down, 1045.33 ms to 1045, keeps it inside
    // the frames supplied, at the cost of less than a millisecond at the start.
    ebur128_loudness_window (state, (unsigned long) std::floor (ms), &lufs);
    ebur128_destroy (&state);
    return lufs;
}
} // namespace

TEST (RediviviFluidsynthTest, TheRenderedCalibrationReachesEveryTrackAsLibebur128Hears)
{
    if (!juce::File ("/usr/bin/fluidsynth").existsAsFile() || !bank.existsAsFile())
        GTEST_SKIP() << "fluidsynth or TimGM6mb.sf2 missing";
    const std::vector<int> parts = { 0, 6, 11, 14, 17, 20 };
    CantabelProcessor program;
    {
        const StateLock::Scoped lock (program.stateLock);
        // Starts with an empty note list for each part. The six chosen parts then get one note
        // each and so make up the layout.
        program.parts.assign ((size_t) partCount, {});
        for (const int part : parts)
            program.parts[(size_t) part].push_back (Note{ 60, 0, 480, 90, part, 1 });
        program.bounce.bounceSplit = false;
        program.bounce.bounceCapa = false;
        program.bounce.calendarioMidi = -1;
    }
    const auto layout = currentTrackLayout (program);
    // Both files are deleted when these objects go out of scope, so they have to outlive the
    // rendering and the reader.
    const juce::TemporaryFile midiFile (".mid"), wavFile (".wav");
    ASSERT_TRUE (writeCalibrationMidi (program, midiFile.getFile()));

    juce::ChildProcess fluid;
    // -F renders to the file instead of the sound card, while -n and -i turn off MIDI input and
    // the interactive shell, which would otherwise keep the process waiting.
    ASSERT_TRUE (fluid.start (juce::StringArray{ "/usr/bin/fluidsynth", "-n", "-i", "-q", "-g", "0.6", "-r", "48000",
                                                 "-F", wavFile.getFile().getFullPathName(), bank.getFullPathName(),
                                                 midiFile.getFile().getFullPathName() }));
    ASSERT_TRUE (fluid.waitForProcessToFinish (120000));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile.getFile()));
    ASSERT_NE (reader, nullptr);
    // The rate is taken from the rendered file, and the rig, play head and window arithmetic below
    // all use it.
    const double rate = reader->sampleRate;
    std::vector<std::vector<float>> signal (2, std::vector<float> ((size_t) reader->lengthInSamples));
    {
        juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&all, 0, (int) reader->lengthInSamples, 0, true, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n (all.getReadPointer (std::min (c, all.getNumChannels() - 1)), all.getNumSamples(),
                         signal[(size_t) c].begin());
    }

    const int blockSize = 512;
    RediviviRig rig (rate, blockSize, layout.mask, layout.split);
    FixedTempoPlayHead head (rate, 120.0);
    int reached = 0;
    double syncStart = -1.0;
    playThrough (*rig.processor, head, signal, blockSize,
                 [&] (int64_t at)
                 {
                     const int phase = rig.processor->calibrationPhase.load();
                     // Keeps just the first position seen in phase 1. At 120 BPM a second holds
                     // two beats, so sample 48000 at 48 kHz is beat 2.
                     if (phase == 1 && syncStart < 0.0)
                         syncStart = (double) at / rate * 2.0;
                     reached = std::max (reached, phase);
                 });
    // The maximum is compared exactly: a lower value means the calibration did not finish, and 4
    // means it was rejected on the way.
    EXPECT_EQ (reached, 3);
    ASSERT_GE (syncStart, 0.0);
    const int count = countActiveTracks (layout);
    ASSERT_EQ (count, (int) parts.size());
    for (int k = 0; k < count; ++k)
    {
        const int t = nthActiveTrack (layout, k);
        SCOPED_TRACE ("track " + std::to_string (t));
        const float lufs = rig.processor->trackLufs[(size_t) t].load();
        // Stops here if the track was not measured, before its value is compared with the
        // reference.
        ASSERT_GT (lufs, -70.0f);
        // The blocks the window took: wholly inside beats 1.5..3.6 of the slot.
        const double s = syncStart + 6.0 + 6.0 * k;
        const double beatsPerSample = 2.0 / rate;
        int64_t from = -1, to = -1;
        // Walks the same 512-sample grid as the playback above. Partial blocks are left out, so
        // the reference covers the samples the processor used and not the exact beat limits.
        for (int64_t at = 0; at + blockSize <= (int64_t) signal[0].size(); at += blockSize)
        {
            const double start = (double) at * beatsPerSample, end = (double) (at + blockSize) * beatsPerSample;
            if (start >= s + 1.5 && end <= s + 3.6)
            {
                // The first block that fits fixes the start, and each later one moves the end.
                from = from < 0 ? at : from;
                to = at + blockSize;
            }
            // Tested after the block was considered, so the first block starting at beat 3.5 or
            // later still counts if it ends by 3.6. A block here is about 0.02 beats long at 48
            // kHz.
            if (start >= s + 3.5)
                break;
        }
        ASSERT_GT (to, from);
        EXPECT_NEAR (lufs, referenceLufs (signal, rate, from, to), 0.1);
    }
}
