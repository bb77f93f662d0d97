/*
 * Drives MultiSampler from bank loading to rendered audio. Small generated banks in a temporary
 * folder check presets, status texts, the size limit and the JSON instrument map; installed
 * SoundFonts check pitch, bank selection and start-up. Rendered notes are measured against a
 * nominal frequency and, when fluidsynth is present, against its rendering of the same note.
 * Samplers built with false are given their bank by loadSoundBank, while the BankStartUp tests use
 * the default constructor and expect the bank search to have run by the time it returns.
 */
#include "FluidsynthRender.h"
#include "Sf2Builder.h"
#include "SignalMeasures.h"

#include "platform/SystemPaths.h"
#include "sound/MultiSampler.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

using cantabel::test::Sf2Builder;

namespace
{
const juce::File fluidR3 ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File timGM ("/usr/share/sounds/sf2/TimGM6mb.sf2");

class BankLoading : public cantabel::test::TempFolderTest
{
protected:
    // A bank of 45 presets named "Preset 0" ... "Preset 44".
    juce::File writeBank (const juce::String& name, int presets = 45)
    {
        auto b = Sf2Builder::simple();
        b.presets.clear();
        // The loop index is also the program number in bank 0, so in these banks a preset index
        // and its program are interchangeable.
        for (int i = 0; i < presets; ++i)
            b.presets.push_back ({ "Preset " + std::to_string (i), i, 0, { { { 41, 0 } } } });
        return b.writeTo (folder.getChildFile (name));
    }
};

// Turns a bank and program number into an index in the preset list, which is what setPartProgram
// and partProgram work with. The first match wins and -1 means none. A bank must already be
// loaded.
int presetWithProgram (const MultiSampler& s, int bank, int program)
{
    const auto b = s.currentBank();
    for (int i = 0; i < b->presetCount(); ++i)
        if (b->presets[(size_t) i].bank == bank && b->presets[(size_t) i].program == program)
            return i;
    return -1;
}

juce::AudioBuffer<float> playNote (MultiSampler& s, int part, int note, int blocks)
{
    s.prepareSampler (44100.0, 512);
    juce::AudioBuffer<float> recording (2, 512 * blocks);
    juce::AudioBuffer<float> out (2, 512);
    int written = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        // The note starts once, at the first sample of the first block. Parts count from 0 and
        // MIDI channels from 1, so part 3 plays on channel 4.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (part + 1, note, 0.9f), 0);
        s.renderParts (out, midi, { part });
        cantabel::test::appendBlock (recording, written, out);
    }
    return recording;
}
} // namespace

TEST_F (BankLoading, LoadSetsPresetsAndAFailedLoadKeepsTheBank)
{
    MultiSampler s (false);
    const auto good = writeBank ("good.sf2");
    ASSERT_TRUE (s.loadSoundBank (good.getFullPathName()));
    EXPECT_EQ (s.statusText(), "");
    EXPECT_EQ (s.presetCount(), 45);
    EXPECT_EQ (s.partProgram (8), 40);
    EXPECT_EQ (s.bankPathOrStatus(), good.getFullPathName());

    const auto broken = folder.getChildFile ("broken.sf2");
    // RIFF at byte 0 and sfbk at byte 8 pass for a SoundFont header, so loading fails later, on
    // the missing chunks, with a different message from a file of another format.
    broken.replaceWithText ("RIFF....sfbk and nothing more");
    EXPECT_FALSE (s.loadSoundBank (broken.getFullPathName()));
    EXPECT_EQ (s.statusText(), "SoundFont incompleto: faltan chunks obligatorios.");
    // The error goes to statusText while the path still names the bank that remains loaded.
    EXPECT_EQ (s.bankPathOrStatus(), good.getFullPathName());
    EXPECT_TRUE (s.hasBank());

    // A folder is searched for .sfz files; the .sf2 files lying in it do not count.
    EXPECT_FALSE (s.loadSoundBank (folder.getFullPathName()));
    EXPECT_EQ (s.statusText(), "La carpeta no tiene ningun .sfz.");

    const auto small = writeBank ("small.sf2", 20);
    ASSERT_TRUE (s.loadSoundBank (small.getFullPathName()));
    // Part 8 sat on preset 40 above; with 20 presets it is held to the last index, 19.
    EXPECT_EQ (s.partProgram (8), 19);
}

TEST_F (BankLoading, FilesAboveSixHundredMegabytesAreRefused)
{
    MultiSampler s (false);
    ASSERT_TRUE (s.loadSoundBank (writeBank ("good.sf2").getFullPathName()));
    const auto huge = folder.getChildFile ("huge.sf2");
    huge.replaceWithText ("x");
    // Extending the file with truncate gives it a length of 629669888 bytes without writing that
    // data. The message shows 600.5 MB as 600.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) (600.5 * 1048576)), 0);
    EXPECT_FALSE (s.loadSoundBank (huge.getFullPathName()));
    EXPECT_EQ (s.statusText(), "huge.sf2 pesa 600 MB y el limite son 600. Un banco mas pequeno, o menos partes "
                               "sonando a la vez.");
    EXPECT_TRUE (s.bankPathOrStatus().endsWith ("good.sf2"));

    // Exactly 600 MB is not above the limit: the reader decides.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 600 * 1048576), 0);
    // The content is an x followed by zeros, so the format message proves that the size check let
    // the file through.
    EXPECT_FALSE (s.loadSoundBank (huge.getFullPathName()));
    EXPECT_EQ (s.statusText(), "El archivo no es un SoundFont valido (.sf2).");
}

TEST_F (BankLoading, InstrumentMapBesideTheBank)
{
    const auto bank = writeBank ("mapped.sf2");
    // No call names this file: loadSoundBank has to find it beside the bank.
    const auto map = folder.getChildFile ("mapa.json");
    // The last two fields are the expected partProgram (8) and presetForPartInstrument (3, 12).
    // Without an active map they stay at 40 and 12; with one, an instrument it does not list gives
    // preset 0.
    struct Case
    {
        std::string json;
        bool active;
        int part8;
        int part3Instrument12;
    };
    // Left open after "x" so that each case can append a value and the closing brace. The unknown
    // key alone does not disable the map.
    const std::string good = R"({"instrumentos": {"40": "Preset 3"}, "x": )";
    // The enclosing object counts as a level: nested (63) reaches depth 64 and is accepted, nested
    // (64) reaches 65 and is refused.
    const auto nested = [] (int depth)
    { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); };
    // Preset names match by exact case, and an empty "instrumentos" leaves the map off even if
    // "porParte" has entries. In the fourth row "8:40" overrides "40", so part 8 gets 5, while
    // part 3 takes 9 from the general table. When a key is repeated the later value holds, giving
    // 4.
    const Case cases[] = {
        { R"({"instrumentos": {"40": "Preset 3"}})", true, 3, 0 },
        { R"({"instrumentos": {"40": "preset 3"}})", false, 40, 12 },
        { R"({"instrumentos": {}, "porParte": {"8:40": "Preset 5"}})", false, 40, 12 },
        { R"({"instrumentos": {"40": "Preset 3", "12": "Preset 9"}, "porParte": {"8:40": "Preset 5"}})", true, 5, 9 },
        { R"({"instrumentos": {"40": "Preset 3", "40": "Preset 4"}})", true, 4, 0 },
        { R"([1, 2, 3])", false, 40, 12 },
        { "not json", false, 40, 12 },
        // Refused whole before the parser sees it.
        { good + nested (63) + "}", true, 3, 0 },
        { good + nested (64) + "}", false, 40, 12 },
        { nested (100000), false, 40, 12 },
        { good + nested (100000) + "}", false, 40, 12 },
        { good + "99999999999999999999}", false, 40, 12 },
        { good + "\"\xff\"}", false, 40, 12 },
        { good + "\"" + std::string (1 << 20, ' ') + "\"}", false, 40, 12 },
    };
    for (const auto& c : cases)
    {
        // The map must be on disk before the bank is loaded. Writing raw bytes keeps the invalid
        // UTF-8 case intact, and a new sampler per case carries nothing over.
        ASSERT_TRUE (map.replaceWithData (c.json.data(), c.json.size()));
        MultiSampler s (false);
        ASSERT_TRUE (s.loadSoundBank (bank.getFullPathName()));
        // Some cases run to 200000 characters, so failure messages show just the start.
        const auto label = c.json.substr (0, 80);
        EXPECT_EQ (s.instrumentMapIsActive(), c.active) << label;
        EXPECT_EQ (s.partProgram (8), c.part8) << label;
        EXPECT_EQ (s.presetForPartInstrument (3, 12), c.part3Instrument12) << label;
    }
}

// The pitch fluidsynth renders for one note of a preset, 0 when it cannot run.
double fluidsynthPitch (const juce::File& bank, int program, int note, const juce::File& folder)
{
    juce::MidiMessageSequence track;
    // Channel 4 matches part 3 in playNote. The program change shares tick 0 with the note and
    // must be added first, because the sequence keeps insertion order for equal times.
    track.addEvent (juce::MidiMessage::programChange (4, program), 0);
    track.addEvent (juce::MidiMessage::noteOn (4, note, (juce::uint8) 115), 0);
    track.addEvent (juce::MidiMessage::noteOff (4, note), 960);
    const auto midiFile = folder.getChildFile ("note.mid");
    cantabel::test::writeSmf (track, midiFile);
    const auto b = cantabel::test::renderWithFluidsynth (bank, midiFile, folder.getChildFile ("note.wav"), 44100);
    // 8192 is 2048 + 6144, the window measured below; a shorter or empty rendering yields 0,
    // meaning no reference.
    if (b.getNumSamples() < 8192)
        return 0.0;
    return cantabel::test::autocorrelationPitch (b, 0, 2048, 6144, 44100.0);
}

TEST_F (BankLoading, RealSoundFontsPlayAtFluidsynthsPitchInBothChannels)
{
    const bool haveFluidsynth = juce::File ("/usr/bin/fluidsynth").existsAsFile();
    for (const auto& file : { timGM, fluidR3 })
    {
        // The skip ends the whole test, so if just the second file is missing the first has
        // already been checked.
        if (!file.existsAsFile())
            GTEST_SKIP() << "Debian's SoundFonts are not installed";
        MultiSampler s (false);
        ASSERT_TRUE (s.loadSoundBank (file.getFullPathName())) << s.statusText();
        // Reverb would mix earlier sound into the window whose pitch is measured.
        s.reverbMix = 0.0f;
        struct Case
        {
            int program;
            int note;
            double hz;
        };
        // Equal temperament from A4 = 440 Hz: note 64 is five semitones lower, 329.63 Hz, and note
        // 57 an octave lower, 220 Hz.
        for (const auto c : { Case{ 73, 69, 440.0 }, Case{ 40, 64, 329.63 }, Case{ 0, 57, 220.0 } })
        {
            const int preset = presetWithProgram (s, 0, c.program);
            ASSERT_GE (preset, 0);
            s.setPartProgram (3, preset);
            // The previous case left its note held on this same sampler.
            s.allPartsNotesOff();
            const auto r = playNote (s, 3, c.note, 24);
            ASSERT_TRUE (cantabel::test::allFinite (r));
            // The samples' own tuning may sit a few cents off the nominal
            // pitch; fluidsynth, when present, gives the exact reference.
            const double reference = haveFluidsynth ? fluidsynthPitch (file, c.program, c.note, folder) : 0.0;
            if (haveFluidsynth)
                EXPECT_GT (reference, 0.0) << "fluidsynth rendered nothing";
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto label =
                    file.getFileName() + " program " + juce::String (c.program) + " channel " + juce::String (ch);
                // Requires real signal in each channel, since a pitch read from near silence would
                // mean nothing.
                EXPECT_GT (cantabel::test::rmsOf (r, ch, 2048, 6144), 0.005) << label;
                const double ours = cantabel::test::autocorrelationPitch (r, ch, 2048, 6144, 44100.0);
                // 2% is about 34 cents, wide enough for sample tuning; the 0.3% allowed against
                // fluidsynth is about 5 cents.
                EXPECT_NEAR (ours, c.hz, c.hz * 0.02) << label;
                if (reference > 0.0)
                    EXPECT_NEAR (ours, reference, reference * 0.003) << label;
            }
        }
    }
}

TEST (BankStartUp, AFreshMachineFindsAndLoadsASoundFont)
{
    // The test home is empty: the search ends in Debian's shared folder.
    if (!juce::File ("/usr/share/sounds/sf2").findChildFiles (juce::File::findFiles, false, "*.sf2").size())
        GTEST_SKIP() << "no SoundFont installed";
    MultiSampler s;
    EXPECT_TRUE (s.hasBank()) << s.statusText();
    EXPECT_EQ (s.statusText(), "");
    EXPECT_TRUE (s.bankPathOrStatus().startsWith ("/usr/share/sounds/sf2/"));
    EXPECT_GT (s.presetCount(), 100);
}

TEST (BankStartUp, AnUnreadableDefaultBankLeavesNoBankAndSaysWhich)
{
    // The named bank in the first asset folder wins over Debian's SoundFonts.
    const auto assets = platform::localAppDataFolder().getChildFile ("Mirelune");
    assets.createDirectory();
    assets.getChildFile ("Sonatina_Symphonic_Orchestra.sf2").replaceWithText ("RIFF....sfbk");
    {
        // The inner scope destroys the sampler before its asset folder is deleted.
        MultiSampler s;
        // An unreadable default bank ends the search: nothing else is loaded in its place, even
        // with Debian's SoundFonts installed.
        EXPECT_FALSE (s.hasBank());
        EXPECT_EQ (s.presetCount(), 0);
        EXPECT_EQ (s.statusText(), "No se pudo leer Sonatina_Symphonic_Orchestra.sf2");
        EXPECT_EQ (s.bankDescription(), s.statusText());

        s.prepareSampler (44100.0, 512);
        juce::AudioBuffer<float> out (2, 512);
        out.applyGain (0.0f);
        // A lone non-zero sample in a silent buffer shows that renderParts clears its output even
        // without a bank.
        out.setSample (0, 10, 1.0f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        s.renderParts (out, midi);
        EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    }
    // Left behind, this file would be picked up by later default-constructed samplers in the same
    // test home.
    assets.deleteRecursively();
}

TEST_F (BankLoading, ProgramZeroIsThePianoNotTheDrumKitListedFirst)
{
    for (const auto& file : { timGM, fluidR3 })
    {
        if (!file.existsAsFile())
            GTEST_SKIP() << "Debian's SoundFonts are not installed";
        MultiSampler s (false);
        ASSERT_TRUE (s.loadSoundBank (file.getFullPathName()));
        s.prepareSampler (44100.0, 512);
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        s.renderParts (out, midi, {});
        // Program 0 must resolve to the bank 0 preset, wherever the file lists it, not to index 0.
        EXPECT_EQ (s.partProgram (0), presetWithProgram (s, 0, 0)) << file.getFileName();
        EXPECT_NE (s.presetName (s.partProgram (0)), "Standard");

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 1), 0); // bank 128
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
        // The buffer still holds the first program change at sample 0. Placing this one at sample
        // 1 makes it apply last, after the bank select of 1 * 128 + 0 = 128.
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 1);
        s.renderParts (out, midi, {});
        EXPECT_EQ (s.partProgram (0), presetWithProgram (s, 128, 0)) << file.getFileName();
    }
}
