/*
 * Writes small SFZ banks into a temporary folder, loads them into the instrument processor and
 * checks program names, sound, refusals and shutdown. Loading lists the presets, but their zones
 * are published some time later, so a test that measures sound polls presetBecomesPlayable before
 * it calls playA4. The interface language is state outside the processor: SetUp chooses Spanish
 * because the expected error texts are Spanish. The fixture makes a fresh folder for each test and
 * removes it afterwards.
 */
#include "TestSupport.h"
#include "sound/SfzFixtures.h"
#include "sound/SignalMeasures.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/TembrelAudioProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using mirelune::TembrelAudioProcessor;
using namespace cantabel::test;

// SFZ banks of sox-made tones, played through the instrument: its preset
// reader must decode a preset before its notes sound.
class InstrumentSfzTest : public MessageLoopTest
{
protected:
    void SetUp() override
    {
        // The tones are made with sox, so without it the tests are skipped instead of failing.
        // This check comes before any file is made.
        if (!juce::File ("/usr/bin/sox").existsAsFile())
            GTEST_SKIP() << "sox is not installed";
        folder = makeTempFolder ("mirelune-sfz");
        ASSERT_TRUE (writeTone (tone(), 44100.0, { "440" }, 1.0));
        mirelune::setEnglishActive (false);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File tone() const { return folder.getChildFile ("tone.wav"); }

    // An .sfz file with one region over a sample, its path relative to the
    // file. The sample is copied to the top of the bank (the path's first
    // folder): a bank's texts name nothing outside it.
    juce::File sfz (const juce::String& relative, const juce::String& sample = "tone.wav") const
    {
        const auto f = folder.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        // Only the part of the path before the first slash picks the place of the copy. For
        // "bank/Cuerdas/Violines.sfz" the sample goes to bank/tone.wav, and the region names it as
        // ../tone.wav.
        const auto copy =
            folder.getChildFile (relative.upToFirstOccurrenceOf ("/", false, false)).getChildFile (sample);
        // Presets of one bank share a single copy, so the 130 presets of the "many" bank copy the
        // tone once.
        if (!copy.existsAsFile())
            EXPECT_TRUE (folder.getChildFile (sample).copyFileTo (copy));
        const auto path = copy.getRelativePathFrom (f.getParentDirectory());
        // The tone is 440 Hz, which is A4, key 69. With that key as the centre, note 69 plays the
        // sample untransposed, and the frequency check can expect 440 Hz.
        f.replaceWithText ("<region> sample=" + path + " pitch_keycenter=69\n");
        return f;
    }

    static std::unique_ptr<TembrelAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<TembrelAudioProcessor>();
        // An empty result keeps a bank installed on the machine from being found, so the tests
        // depend on their own files.
        p->defaultBankSearch = [] { return juce::File(); };
        auto* mix = p->parameters.getParameter ("reverbMix");
        // Without reverb the level and zero crossings measured later come from the sample itself.
        mix->setValueNotifyingHost (0.0f);
        return p;
    }

    // Plays A4 for a fifth of a second from a fresh start.
    static juce::AudioBuffer<float> playA4 (TembrelAudioProcessor& p)
    {
        p.prepareToPlay (44100.0, 512);
        // 16 blocks of 512 make 8192 samples, about 0.19 s at 44.1 kHz, which is well inside the
        // one-second tone.
        juce::AudioBuffer<float> recording (2, 512 * 16), buffer (2, 512);
        int written = 0;
        for (int b = 0; b < 16; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
            p.processBlock (buffer, midi);
            appendBlock (recording, written, buffer);
        }
        // The notes are released in one more block that is not recorded, so the recording ends
        // with the note still held.
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p.processBlock (buffer, off);
        return recording;
    }

    // Waits until the preset reader has published the current preset.
    bool presetBecomesPlayable (TembrelAudioProcessor& p)
    {
        // An empty zone list means the preset has not been read yet. The bank is fetched again at
        // each poll, and the wait gives up after 5000 ms and returns false.
        return runUntil ([&] { return !p.bankInUse()->presetZones (p.getCurrentProgram()).empty(); }, 5000);
    }

    juce::File folder;
};

TEST_F (InstrumentSfzTest, AFolderPlaysOnceItsPresetIsRead)
{
    // The files are written in the reverse of the expected program order, which shows that the
    // order comes from the names and not from creation. A subfolder becomes part of the program
    // name.
    sfz ("bank/Cuerdas/Violines.sfz", "tone.wav");
    sfz ("bank/Arpa.sfz", "tone.wav");
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (folder.getChildFile ("bank").getFullPathName(), error)) << error;
    ASSERT_EQ (p->getNumPrograms(), 2);
    EXPECT_EQ (p->getProgramName (0), juce::String ("Arpa"));
    EXPECT_EQ (p->getProgramName (1), juce::String ("Cuerdas/Violines"));

    p->setCurrentProgram (1);
    ASSERT_TRUE (presetBecomesPlayable (*p));
    const auto out = playA4 (*p);
    // The first 2048 samples are left out, so the start of the note does not disturb the measures.
    // The frequency may be off by 0.5 %, that is 2.2 Hz.
    EXPECT_GT (rmsOf (out, 0, 2048, 4096), 0.01);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 2048, 4096, 44100.0), 440.0, 440.0 * 0.005);

    // Back to a preset read before: it plays at once.
    p->setCurrentProgram (0);
    ASSERT_TRUE (presetBecomesPlayable (*p));
    // No wait follows this switch: the zones of program 1 were published earlier and must still be
    // there when the note starts.
    p->setCurrentProgram (1);
    EXPECT_GT (rmsOf (playA4 (*p), 0, 2048, 4096), 0.01);
}

TEST_F (InstrumentSfzTest, PresetsPastTheFirst128ShowTheirBank)
{
    // Three digits keep text order equal to number order. Unpadded, "p10" would sort before "p2"
    // as plain text and the index checks below would not hold.
    for (int i = 0; i < 130; ++i)
        sfz ("many/p" + juce::String (i).paddedLeft ('0', 3) + ".sfz", "tone.wav");
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (folder.getChildFile ("many").getFullPathName(), error)) << error;
    ASSERT_EQ (p->getNumPrograms(), 130);
    EXPECT_EQ (p->getProgramName (127), juce::String ("p127"));
    EXPECT_EQ (p->getProgramName (128), juce::String ("1:p128"));
    // Programs are numbered 0 to 127 within a bank, so index 128 is bank 1, program 0, and its
    // name gains the prefix "1:".
    EXPECT_EQ (p->bankInUse()->presets[128].bank, 1);
    EXPECT_EQ (p->bankInUse()->presets[128].program, 0);
}

TEST_F (InstrumentSfzTest, BanksThatCannotPlayChangeNothing)
{
    sfz ("good/Uno.sfz", "tone.wav");
    folder.getChildFile ("none/readme.txt").create();
    folder.getChildFile ("silent/Vacio.sfz").create();
    // A group header and a comment are readable SFZ text but hold no region, so this folder has
    // files and still nothing to play.
    folder.getChildFile ("silent/Ruido.sfz").replaceWithText ("<group> volume=3\n// sin regiones\n");
    juce::MemoryBlock garbage;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (54);
    // Each turn appends one placeholder byte and then overwrites it. getData is asked again each
    // time because growing the block may move its memory.
    for (int i = 0; i < 4096; ++i)
        garbage.append (&i, 1), static_cast<uint8_t*> (garbage.getData())[i] = (uint8_t) random.nextInt (256);
    folder.getChildFile ("garbage/Basura.sfz").create();
    folder.getChildFile ("garbage/Basura.sfz").replaceWithData (garbage.getData(), garbage.getSize());

    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (folder.getChildFile ("good").getFullPathName(), error)) << error;
    // Holding this pointer keeps the good bank alive, so an equal address after a refused load
    // really means the same bank object and not a new one at a reused address.
    const auto before = p->bankInUse();
    // A folder without .sfz files gets its own message, while files without a region get another.
    // The last pair names the file itself, so a refused pick is covered as well as a refused
    // folder.
    for (const auto& [path, message] :
         { std::pair{ "none", "La carpeta no tiene ningun .sfz." },
           std::pair{ "silent", "El banco SFZ no tiene ninguna region que se pueda tocar." },
           std::pair{ "garbage", "El banco SFZ no tiene ninguna region que se pueda tocar." },
           std::pair{ "garbage/Basura.sfz", "El banco SFZ no tiene ninguna region que se pueda tocar." } })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (p->loadUserBankFile (folder.getChildFile (path).getFullPathName(), error));
        EXPECT_EQ (error, juce::String (message));
        EXPECT_EQ (p->bankInUse().get(), before.get());
        // The saved path must also stay at the good folder, or a stored session would point to a
        // bank that was refused.
        EXPECT_EQ (p->parameters.state.getProperty ("sf2Path").toString(),
                   folder.getChildFile ("good").getFullPathName());
    }
    // Both messages need an English entry too. The language is set back afterwards because it
    // outlives this test.
    mirelune::setEnglishActive (true);
    EXPECT_EQ (mirelune::tr ("La carpeta no tiene ningun .sfz."), juce::String ("The folder has no .sfz files."));
    EXPECT_EQ (mirelune::tr ("El banco SFZ no tiene ninguna region que se pueda tocar."),
               juce::String ("The SFZ bank has no playable region."));
    mirelune::setEnglishActive (false);
}

TEST_F (InstrumentSfzTest, APickedFileLoadsItsFolderAndIsSelected)
{
    sfz ("orq/Cuerdas.sfz");
    // The upper-case extension is deliberate: the file must be listed as a preset and its
    // extension dropped from the name.
    const auto horns = sfz ("orq/Trompas.SFZ");
    folder.getChildFile ("orq/mapa.json").replaceWithText (R"({"porDefecto": "Cuerdas"})");
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadUserBankFile (horns.getFullPathName(), error)) << error;
    ASSERT_EQ (p->getNumPrograms(), 2);
    EXPECT_EQ (p->getProgramName (0), juce::String ("Cuerdas"));
    EXPECT_EQ (p->getProgramName (1), juce::String ("Trompas"));
    // The picked file wins over the map's default; the bank is the folder.
    EXPECT_EQ (p->getCurrentProgram(), 1);
    EXPECT_EQ (p->parameters.state.getProperty ("sf2Path").toString(), folder.getChildFile ("orq").getFullPathName());
    ASSERT_TRUE (presetBecomesPlayable (*p));
    EXPECT_GT (rmsOf (playA4 (*p), 0, 2048, 4096), 0.01);

    // Loading the folder afresh (another instance) takes the map's default.
    auto q = makeProcessor();
    // The same folder loaded without a picked file selects Cuerdas, so the choice of Trompas above
    // came from the pick and was not left in the folder.
    ASSERT_TRUE (q->loadInstrumentBank (folder.getChildFile ("orq").getFullPathName(), error));
    EXPECT_EQ (q->getCurrentProgram(), 0);
}

TEST_F (InstrumentSfzTest, DestroyedWhileDecodingALargePresetEndsAtOnce)
{
    // 400 regions over as many hard links of one long tone: about a second
    // of decoding, each file once.
    ASSERT_TRUE (writeTone (folder.getChildFile ("long.wav"), 48000.0, { "440" }, 10.0));
    juce::String text;
    folder.getChildFile ("large/samples").createDirectory();
    for (int i = 0; i < 400; ++i)
    {
        const auto name = "s" + juce::String (i) + ".wav";
        // Hard links give 400 different paths without storing 400 copies of a ten-second file.
        std::filesystem::create_hard_link (
            folder.getChildFile ("long.wav").getFullPathName().toStdString(),
            folder.getChildFile ("large/samples/" + name).getFullPathName().toStdString());
        // The keys wrap after 127. As 400 is 3 * 128 + 16, keys 0 to 15 get four regions and the
        // others three.
        text << "<region> sample=samples/" << name << " key=" << juce::String (i % 128) << "\n";
    }
    folder.getChildFile ("large/Grande.sfz").replaceWithText (text);

    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (folder.getChildFile ("large").getFullPathName(), error)) << error;
    // This handle outlives the processor, so the zones can still be looked at after it is
    // destroyed.
    const auto bank = p->bankInUse();
    // The condition is never true, so this waits the full 150 ms and gives decoding time to begin.
    runUntil ([] { return false; }, 150);
    // If the preset were already decoded, the destruction below would interrupt nothing and the
    // timing would prove nothing.
    ASSERT_TRUE (bank->presetZones (0).empty()) << "decoded before the test could interrupt it";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Destroying the processor has to end the reading as well, so its duration is what the clock
    // measures.
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    // Stopped without publishing a partial list.
    EXPECT_TRUE (bank->presetZones (0).empty());
}
} // namespace
