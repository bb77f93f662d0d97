#include "SfzFixtures.h"
#include "TempFolderTest.h"

#include "processor/CantabelProcessor.h"
#include "sound/libsound/BankLookup.h"

#include <gtest/gtest.h>

// A processor started as the standalone starts (HOME is a temporary folder
// for the whole test run) finds the installed SFZ bank, loads it and plays
// its presets in tune.
TEST (SfzInstalledBank, AProcessorStartedNextLoadsAndPlaysIt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bank = bankRootFolder().getChildFile ("Nivora Orquesta");
    bank.deleteRecursively();
    ASSERT_TRUE (cantabel::test::writeTone (bank.getChildFile ("Muestras/La4.wav"), 44100, { "440" }));
    bank.getChildFile ("Cuerdas").createDirectory();
    bank.getChildFile ("Metales").createDirectory();
    ASSERT_TRUE (bank.getChildFile ("Cuerdas/violines.sfz")
                     .replaceWithText ("<control> default_path=..\\Muestras\\\n<region> sample=la4.wav "
                                       "pitch_keycenter=a4 lokey=0 hikey=127"));
    ASSERT_TRUE (bank.getChildFile ("Metales/trompas.sfz")
                     .replaceWithText ("<region> sample=../Muestras/La4.wav pitch_keycenter=69 transpose=-12"));
    ASSERT_TRUE (bank.getChildFile (".instalado").replaceWithText ("{\"id\": \"nivora-orquesta\"}"));

    {
        CantabelProcessor processor;
        EXPECT_EQ (processor.sampler.statusText(), "");
        ASSERT_EQ (processor.sampler.presetCount(), 2);
        const auto loaded = processor.sampler.currentBank();
        ASSERT_NE (loaded, nullptr);
        EXPECT_EQ (loaded->path, bank.getFullPathName());
        EXPECT_EQ (loaded->presets[0].name, "Cuerdas/violines");
        EXPECT_EQ (loaded->presets[1].name, "Metales/trompas");

        processor.prepareToPlay (44100.0, 512);
        for (const auto& [preset, hz] : { std::pair{ 0, 880.0 }, std::pair{ 1, 440.0 } })
        {
            processor.setPartPreset (10, preset);
            processor.sampler.preloadPartPresets();
            processor.midiInputTrack = 10;
            juce::AudioBuffer<float> out (2, 512), recording (2, 512 * 24);
            int written = 0;
            for (int b = 0; b < 24; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 81, 1.0f), 0);
                if (b == 20)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 81), 0);
                processor.processBlock (out, midi);
                cantabel::test::appendBlock (recording, written, out);
            }
            ASSERT_TRUE (cantabel::test::allFinite (recording));
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (cantabel::test::zeroCrossingFrequency (recording, ch, 2048, 6144, 44100.0), hz, hz * 0.003)
                    << preset;
        }
        processor.releaseResources();
    }
    bank.deleteRecursively();
}
