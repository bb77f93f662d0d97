/*
 * Loads SoundFonts into real processors and checks what each load changes: the bank in use, the
 * current program and the stored sf2Path. Small banks are built in a temporary folder, while the
 * sharing, failure and note-cutting tests need the TimGM6mb file installed on the machine. The
 * rules tested are that mapa.json picks a program on the first load of a path, that instances
 * share one bank per path while somebody holds it, that a refused load leaves the processor as it
 * was, and that a new bank silences the old one's notes.
 */
#include "TestSupport.h"
#include "sound/Sf2Builder.h"
#include "sound/SignalMeasures.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/SharedBanks.h"
#include "plugins/instrument/TembrelAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

namespace
{
using mirelune::TembrelAudioProcessor;
using namespace cantabel::test;

const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class InstrumentBankLoadingTest : public MessageLoopTest
{
protected:
    // The messages expected below are the Spanish texts, so English is switched off in case an
    // earlier test left it on.
    InstrumentBankLoadingTest() : folder (makeTempFolder ("mirelune-load")) { mirelune::setEnglishActive (false); }
    ~InstrumentBankLoadingTest() override { folder.deleteRecursively(); }

    static std::unique_ptr<TembrelAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<TembrelAudioProcessor>();
        // Replaces the search for a default bank, so that a bank installed on the machine can't
        // change what a test starts from.
        p->defaultBankSearch = [] { return juce::File(); };
        return p;
    }

    // A SoundFont whose presets carry the given names, programs 0 ..
    juce::File bankNamed (const juce::String& file, const std::vector<std::string>& names)
    {
        // The presets differ in name and program number and share one instrument. Writing to a
        // name already used replaces the file, which the sharing test relies on.
        auto b = Sf2Builder::simple();
        b.presets.clear();
        for (size_t i = 0; i < names.size(); ++i)
            b.presets.push_back ({ names[i], (int) i, 0, { { { 41, 0 } } } });
        const auto f = folder.getChildFile (file);
        f.getParentDirectory().createDirectory();
        const auto data = b.build();
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    }

    static juce::String sf2Path (TembrelAudioProcessor& p)
    {
        return p.parameters.state.getProperty ("sf2Path").toString();
    }

    juce::File folder;
};

TEST_F (InstrumentBankLoadingTest, MapaJsonChoosesThePresetOnABanksFirstLoadOnly)
{
    struct Case
    {
        const char* map; // null: no file
        int expected;
    };
    // Presets P0 P1 P3 P3 P4; the current index before each load is 1.
    const std::string deep =
        R"({"porDefecto": "P4", "x": )" + std::string (100000, '[') + std::string (100000, ']') + "}";
    const std::string wide = R"({"porDefecto": "P4", "x": 99999999999999999999})";
    const std::string stray = "{\"porDefecto\": \"P4\", \"x\": \"\x80\"}";
    // deep, wide and stray all name P4 correctly but spoil the rest of the text: 100000 nested
    // arrays, an integer too large for 64 bits and a byte that is not valid UTF-8. The whole map
    // is then dropped and the index stays 1. The deep nesting must not exhaust the stack either.
    const Case cases[] = {
        { R"({"porDefecto": "P4"})", 4 },
        { R"({"porDefecto": "P3", "instrumentos": {"1": "P0"}})", 3 }, // the last of equal names
        { R"({"porDefecto": "p4"})", 1 },                              // case counts
        { R"({"porDefecto": "Nope"})", 1 },
        { R"(["P4"])", 1 },
        { "{ not json", 1 },
        { deep.c_str(), 1 },
        { wide.c_str(), 1 },
        { stray.c_str(), 1 },
        { nullptr, 1 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.map != nullptr ? std::string (c.map).substr (0, 80) : "no map");
        // Each case has its own folder, because mapa.json is looked up beside the bank and the
        // path must be new to count as a first load.
        const auto sub = "bank" + juce::String (n++);
        const auto file = bankNamed (sub + "/b.sf2", { "P0", "P1", "P3", "P3", "P4" });
        if (c.map != nullptr)
            ASSERT_TRUE (folder.getChildFile (sub + "/mapa.json").replaceWithData (c.map, std::strlen (c.map)));
        auto p = makeProcessor();
        juce::String error;
        // No map lies beside first.sf2, so the index is 1 when the bank of the case loads. That is
        // the value kept when the map gives nothing.
        ASSERT_TRUE (p->loadInstrumentBank (bankNamed ("first.sf2", { "A", "B", "C" }).getFullPathName(), error));
        p->setCurrentProgram (1);
        ASSERT_TRUE (p->loadInstrumentBank (file.getFullPathName(), error)) << error;
        EXPECT_EQ (p->getCurrentProgram(), c.expected);

        // A reload of the same path keeps the user's choice.
        p->setCurrentProgram (2);
        // No case expects 2, so a map applied again on the reload would show.
        ASSERT_TRUE (p->loadInstrumentBank (file.getFullPathName(), error));
        EXPECT_EQ (p->getCurrentProgram(), 2);
    }

    // The folder of a folder bank is the folder itself; an index past a
    // smaller bank is lowered to its last preset.
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (
        p->loadInstrumentBank (bankNamed ("big.sf2", { "A", "B", "C", "D", "E", "F" }).getFullPathName(), error));
    // Index 5 is valid among six presets and past the end of two, so it must drop to 1.
    p->setCurrentProgram (5);
    ASSERT_TRUE (p->loadInstrumentBank (bankNamed ("small.sf2", { "A", "B" }).getFullPathName(), error));
    EXPECT_EQ (p->getCurrentProgram(), 1);
}

TEST_F (InstrumentBankLoadingTest, InstancesShareOneReadOnlyBankPerPath)
{
    std::vector<std::unique_ptr<TembrelAudioProcessor>> tracks;
    for (int i = 0; i < 45; ++i)
    {
        tracks.push_back (makeProcessor());
        juce::String error;
        ASSERT_TRUE (tracks.back()->loadInstrumentBank (timGm, error)) << error;
    }
    // Comparing pointers shows that all 45 instances use one bank object, not equal copies.
    const auto shared = tracks.front()->bankInUse();
    for (auto& t : tracks)
        EXPECT_EQ (t->bankInUse().get(), shared.get());

    // A file rewritten since is read again; the instances still playing the
    // old copy keep it.
    const auto file = bankNamed ("changing.sf2", { "A" });
    auto first = makeProcessor();
    juce::String error;
    ASSERT_TRUE (first->loadInstrumentBank (file.getFullPathName(), error));
    bankNamed ("changing.sf2", { "A", "B", "C" });
    // Both writes may fall within one tick of the file time. Moving it ten seconds on makes sure
    // the file looks changed.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    auto second = makeProcessor();
    ASSERT_TRUE (second->loadInstrumentBank (file.getFullPathName(), error));
    EXPECT_EQ (first->bankInUse()->presetCount(), 1);
    EXPECT_EQ (second->bankInUse()->presetCount(), 3);

    // Once no instance holds a bank it is freed, and read afresh later.
    std::weak_ptr<const tembrel::SF2File> gone = first->bankInUse();
    first.reset();
    EXPECT_TRUE (gone.expired());
}

TEST_F (InstrumentBankLoadingTest, FailedLoadsChangeNothing)
{
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
    p->setCurrentProgram (7);
    // Holding this pointer also keeps the shared bank alive. Loading timGm again after a damaged
    // copy can then give back the same object, which the pointer comparison below needs.
    const auto before = p->bankInUse();

    // Over the size cap: refused before a byte is read (a sparse file).
    const auto huge = folder.getChildFile ("huge.sf2");
    huge.replaceWithText ("RIFF");
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (601ull << 20));

    // Truncated copies and copies with bytes overwritten in the chunk
    // headers and the preset data.
    juce::MemoryBlock original;
    ASSERT_TRUE (juce::File (timGm).loadFileAsData (original));
    std::vector<juce::File> broken{ huge };
    const size_t size = original.getSize();
    int k = 0;
    for (size_t length :
         { (size_t) 0, (size_t) 11, (size_t) 12, (size_t) 100, (size_t) 4096, size / 2, size - 700, size - 1 })
    {
        const auto f = folder.getChildFile ("cut" + juce::String (k++) + ".sf2");
        f.replaceWithData (original.getData(), length);
        broken.push_back (f);
    }
    // The fixed seed damages the same bytes on every run, so a failure can be repeated. Even
    // rounds write 0xff, which turns lengths and counts into extreme values; odd rounds write
    // random bytes.
    juce::Random random (54);
    for (int i = 0; i < 24; ++i)
    {
        juce::MemoryBlock copy (original);
        auto* bytes = static_cast<uint8_t*> (copy.getData());
        // The first kilobyte holds the chunk headers, the last tens of
        // kilobytes the preset, instrument and sample records.
        const size_t at = i < 8 ? (size_t) random.nextInt (1024) : size - 1 - (size_t) random.nextInt (60000);
        for (int j = 0; j < 4; ++j)
            bytes[juce::jmin (size - 1, at + (size_t) j)] = (uint8_t) (i % 2 == 0 ? 0xff : random.nextInt (256));
        const auto f = folder.getChildFile ("bad" + juce::String (i) + ".sf2");
        f.replaceWithData (copy.getData(), copy.getSize());
        broken.push_back (f);
    }

    int refused = 0;
    for (const auto& f : broken)
    {
        SCOPED_TRACE (f.getFileName());
        const bool loaded = p->loadInstrumentBank (f.getFullPathName(), error);
        if (loaded)
        {
            // Some overwritten bytes leave a valid bank; it must still play.
            juce::AudioBuffer<float> out (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            p->prepareToPlay (44100.0, 512);
            p->processBlock (out, midi);
            EXPECT_TRUE (allFinite (out));
            // Puts back the bank and, on the next line, the program that later refusals are
            // compared with.
            ASSERT_TRUE (p->loadInstrumentBank (timGm, error));
            p->setCurrentProgram (7);
            continue;
        }
        ++refused;
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (p->bankInUse().get(), before.get());
        EXPECT_EQ (p->getCurrentProgram(), 7);
        EXPECT_EQ (sf2Path (*p), juce::String (timGm));
    }
    // The oversized file and the eight cut copies make nine. The 24 overwritten copies may load or
    // be refused.
    EXPECT_GE (refused, 9);
    // error holds the message of the last refusal, so the oversized file is tried again to check
    // its own text. The text is reported in Spanish and turned into English by tr.
    EXPECT_FALSE (p->loadInstrumentBank (huge.getFullPathName(), error));
    EXPECT_EQ (error, juce::String (mirelune::bankTooLargeText));
    mirelune::setEnglishActive (true);
    EXPECT_EQ (mirelune::tr (error.toRawUTF8()), juce::String ("The bank is larger than 600 MB, Mirelune's limit."));
    mirelune::setEnglishActive (false);
}

TEST_F (InstrumentBankLoadingTest, NewBankCutsSoundingNotesAtOnce)
{
    auto p = makeProcessor();
    juce::String error;
    ASSERT_TRUE (p->loadInstrumentBank (timGm, error));
    p->setCurrentProgram (73); // flute, a long tail
    auto* mix = p->parameters.getParameter ("reverbMix");
    mix->setValueNotifyingHost (0.0f); // the reverb's own tail is no note
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    // Twenty blocks are about 0.23 s. The note-on goes in once, as midi is cleared after the first
    // block, and no note-off follows, so the note is still held when the bank changes.
    for (int i = 0; i < 20; ++i)
    {
        p->processBlock (out, midi);
        midi.clear();
    }
    // If the note were not sounding here, the silence checked below would prove nothing.
    ASSERT_GT (rmsOf (out, 0, 0, 512), 1e-3);
    ASSERT_TRUE (p->loadInstrumentBank (bankNamed ("next.sf2", { "A" }).getFullPathName(), error));
    p->processBlock (out, midi);
    // Before this block out still held the flute, so exact zero means that processBlock cleared it
    // and that no old voice was left to fade.
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST_F (InstrumentBankLoadingTest, UserFileThatIsNoSfzLoadsAsItIs)
{
    auto p = makeProcessor();
    juce::String error;
    // The upper-case extension must not stop the load, and the stored path must be the file's own.
    const auto file = bankNamed ("upper.SF2", { "A", "B" });
    ASSERT_TRUE (p->loadUserBankFile (file.getFullPathName(), error)) << error;
    EXPECT_EQ (sf2Path (*p), file.getFullPathName());
    EXPECT_EQ (p->getNumPrograms(), 2);
    // A relative path is refused, and the stored path still names the bank loaded before.
    EXPECT_FALSE (p->loadUserBankFile ("relative/bank.sf2", error));
    EXPECT_EQ (error, juce::String ("No se pudo leer el archivo."));
    EXPECT_EQ (sf2Path (*p), file.getFullPathName());
}
} // namespace
