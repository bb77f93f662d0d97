// A meter on one track of the program's own "calibracion.mid", cut by
// python3-mido and rendered by fluidsynth, finds that track.

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "balance/CalibrationMidi.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/TrackLayoutState.h"
#include "processor/CantabelProcessor.h"

#include "balance/CalibrationSignal.h"
#include "balance/FreshBlock.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Returns an empty string on success and otherwise the reason with the tool's output, so comparing
// with "" prints that output when a tool fails.
juce::String runTool (const juce::StringArray& args)
{
    juce::ChildProcess tool;
    if (!tool.start (args))
        return "cannot start " + args[0];
    // Reading comes before waiting: a tool that fills its output pipe would otherwise block and
    // never end.
    auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (120000);
    return tool.getExitCode() == 0 ? juce::String() : "failed: " + output;
}
} // namespace

TEST (RuduvuzCalibrationMidi, AMeterOnOneRenderedTrackFindsItsOrdinal)
{
    const juce::File bank ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!juce::File ("/usr/bin/fluidsynth").existsAsFile() || !bank.existsAsFile())
        GTEST_SKIP() << "fluidsynth or its bank is missing";
    // The files are deleted when these objects go out of scope, also after a failed assertion.
    juce::TemporaryFile midiFile (".mid"), cutFile (".mid"), wavFile (".wav");

    CantabelProcessor program;
    {
        // Held while the score and settings are changed, and released at the closing brace before
        // the layout and the export use the program.
        const StateLock::Scoped lock (program.stateLock);
        program.parts.assign ((size_t) partCount, {});
        // One note each makes four parts active. Part 13 is the third of them, and an ordinal
        // counts active tracks from 0, not part numbers.
        for (const int part : { 0, 11, 13, 17 })
            program.parts[(size_t) part].push_back (Note{ 60, 0, 480, 90, part, 1 });
        program.melody.ppq = 480;
        program.bounce.bounceSplit = false;
        program.bounce.bounceCapa = false;
        program.bounce.calendarioMidi = -1;
    }
    // The ordinal here and the layout published to the meter below must come from the same layout,
    // or the meter would translate its ordinal into another part.
    const auto layout = currentTrackLayout (program);
    ASSERT_TRUE (writeCalibrationMidi (program, midiFile.getFile()));
    const int ordinal = activeTrackOrdinal (layout, 13);
    // With ordinal 0 a meter that simply takes the first slot would pass as well.
    ASSERT_GE (ordinal, 1);
    // Slots start at beat 6 and are 6 beats apart, at 480 ticks a beat: ordinal 2 gives 18 * 480 =
    // 8640.
    const int slotTick = (6 + 6 * ordinal) * 480;

    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("cut_calibration_track.py");
    ASSERT_EQ (runTool ({ "/usr/bin/python3", script.getFullPathName(), midiFile.getFile().getFullPathName(),
                          cutFile.getFile().getFullPathName(), juce::String (slotTick) }),
               "");
    // Reverb and chorus are switched off with -R 0 and -C 0, so no effect tail blurs onsets and
    // levels. The rate is the one the meter is prepared with.
    ASSERT_EQ (
        runTool ({ "fluidsynth", "-ni", "-q", "-r", "48000", "-R", "0", "-C", "0", "-F",
                   wavFile.getFile().getFullPathName(), bank.getFullPathName(), cutFile.getFile().getFullPathName() }),
        "");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile.getFile()));
    ASSERT_NE (reader, nullptr);
    // The samples are fed to the meter without resampling, so another rate would shift the slots.
    ASSERT_EQ (reader->sampleRate, 48000.0);
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, length);
    reader->read (&audio, 0, length, 0, true, true);
    std::vector<std::vector<float>> signal;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        signal.emplace_back (audio.getReadPointer (c), audio.getReadPointer (c) + length);

    // Declared before the meter, which holds a pointer to it, and so destroyed after it.
    auto block = cantabel::test::freshBlock();
    // Published before the meter exists, so the layout is there from its first block on.
    writePublishedLayout (*block, { layout.split, layout.layer, layout.mask });
    RuduvuzProcessor meter (block.get());
    meter.setRateAndBufferSizeDetails (48000.0, 512);
    meter.prepareToPlay (48000.0, 512);
    // Slots are counted in beats, so the head's tempo has to match that of the rendered audio.
    FixedTempoPlayHead head (48000.0, 120.0);
    playThrough (meter, head, signal, 512);
    EXPECT_EQ (meter.calibrationState.load(), 4);
    // The found ordinal comes back as part number 13 by way of the published layout.
    EXPECT_EQ (meter.parteMedida.load(), 13);
    EXPECT_GT (meter.medido.load(), -60.0f);
    EXPECT_TRUE (meter.attackValid.load());
}
