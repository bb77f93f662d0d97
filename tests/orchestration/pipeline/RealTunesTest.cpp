#include "TestSupport.h"
#include "model/MidiImport.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

// Tunes as outside files bring them, written by mido
// (tests/data/tunes/make_tunes.py): late starts, a low line, a chorale
// melody, plain and modal keys.
namespace
{
constexpr int64_t seed = 4242;

juce::File tuneFile (const std::string& name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("tunes").getChildFile (name);
}

std::vector<int> pitchesOf (const NoteList& notes)
{
    std::vector<int> pitches;
    for (const auto& n : notes)
        pitches.push_back (n.pitch);
    return pitches;
}

// The guide carries the tune when somewhere it plays the tune's first eight
// pitches, three in four of them exactly (the development may bend a note
// towards the harmony).
bool carriesOpening (const NoteList& guide, const std::vector<int>& tune)
{
    const size_t length = std::min<size_t> (8, tune.size());
    const auto heard = pitchesOf (guide);
    for (size_t i = 0; length > 0 && i + length <= heard.size(); ++i)
    {
        size_t same = 0;
        for (size_t j = 0; j < length; ++j)
            same += heard[i + j] == tune[j];
        if (4 * same >= 3 * length)
            return true;
    }
    return false;
}

std::string runPython (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess child;
    if (!child.start (command))
    {
        exitCode = -1;
        return "no python";
    }
    auto out = child.readAllProcessOutput().toStdString();
    exitCode = (int) child.getExitCode();
    return out;
}

class RealTunes : public ::testing::Test
{
protected:
    // Imports the tune and generates it in a style at the fixed seed.
    ::testing::AssertionResult generate (const std::string& file, int style)
    {
        if (!p.importMidiFile (tuneFile (file)))
            return ::testing::AssertionFailure() << file << " does not import";
        tune = pitchesOf (p.melody.notes);
        p.style = style;
        if (!p.generateOrchestration ((int) seed))
            return ::testing::AssertionFailure() << file << " style " << style << " does not generate";
        return ::testing::AssertionSuccess();
    }

    // Notes of every part but the guide outside its range ("part:pitch@tick").
    std::string notesOutOfRange (const std::vector<std::pair<int32_t, int32_t>>& userRanges = {}) const
    {
        std::ostringstream out;
        for (int part = 0; part < (int) p.parts.size(); ++part)
        {
            const auto* info = partInfo (part);
            if (part == melodyGuidePart || info == nullptr)
                continue;
            int low = info->lowNote, high = info->highNote;
            if ((size_t) part < userRanges.size())
            {
                low = userRanges[(size_t) part].first >= 0 ? userRanges[(size_t) part].first : low;
                high = userRanges[(size_t) part].second >= 0 ? userRanges[(size_t) part].second : high;
            }
            for (const auto& n : p.parts[(size_t) part])
                if (n.pitch < low || n.pitch > high)
                    out << " " << part << ":" << n.pitch << "@" << n.start;
        }
        return out.str();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    CantabelProcessor p;
    std::vector<int> tune;
};

const std::vector<std::string> allTunes = { "tarde_4.mid",  "tarde_12.mid", "grave.mid",    "coral.mid",
                                            "fa_mayor.mid", "mi_bemol.mid", "la_dorico.mid" };
} // namespace

TEST_F (RealTunes, ATuneAfterEmptyBarsStillLeads)
{
    struct Case
    {
        const char* file;
        int firstBar;
    };
    for (const Case c : { Case{ "tarde_4.mid", 4 }, Case{ "tarde_12.mid", 12 } })
        for (int style : { 0, 14, 18 })
        {
            SCOPED_TRACE (std::string (c.file) + " style " + std::to_string (style));
            ASSERT_TRUE (generate (c.file, style));
            ASSERT_EQ (p.melody.notes.front().start, c.firstBar * 1920);
            EXPECT_TRUE (carriesOpening (p.parts[(size_t) melodyGuidePart], tune));
            // The tune leads from the start, not after the file's empty bars.
            ASSERT_FALSE (p.parts[(size_t) melodyGuidePart].empty());
            EXPECT_LT (p.parts[(size_t) melodyGuidePart].front().start, 1920);
        }
}

class RealTunesInEveryStyle : public RealTunes, public ::testing::WithParamInterface<std::string>
{
};

TEST_P (RealTunesInEveryStyle, PartsStayInRangeAndTheGuideCarriesTheTune)
{
    for (int style = 0; style <= 22; ++style)
    {
        SCOPED_TRACE ("style " + std::to_string (style));
        ASSERT_TRUE (generate (GetParam(), style));
        EXPECT_EQ (notesOutOfRange(), "");
        EXPECT_TRUE (carriesOpening (p.parts[(size_t) melodyGuidePart], tune));
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, RealTunesInEveryStyle, ::testing::ValuesIn (allTunes),
                          [] (const auto& info) { return info.param.substr (0, info.param.find ('.')); });

TEST_F (RealTunes, ALowTuneKeepsTheChoraleInsideTheUsersRanges)
{
    // The lowest note of the tune is E2.
    const auto song = readMidiImportFile (tuneFile ("grave.mid"));
    ASSERT_TRUE (song.ok);
    int lowest = 127;
    for (const auto& n : song.melody.notes)
        lowest = std::min (lowest, n.pitch);
    ASSERT_EQ (lowest, 40);

    // Narrower user ranges for the inner voices and the cellos.
    std::vector<std::pair<int32_t, int32_t>> ranges ((size_t) partCount, { -1, -1 });
    ranges[12] = { 60, 84 };
    ranges[13] = { 52, -1 };
    ranges[14] = { 40, 67 };
    p.bounce.rangos = ranges;
    ASSERT_TRUE (generate ("grave.mid", 0));
    EXPECT_EQ (notesOutOfRange (ranges), "");
    for (int part : { 11, 12, 13, 14, 15 })
        EXPECT_FALSE (p.parts[(size_t) part].empty()) << part;
}

// Parallel fifths between neighbouring chorale voices, as an independent
// reader of "orquesta.mid" counts them (tests/data/tunes/chorale_fifths.py).
TEST_F (RealTunes, TheChoraleKeepsNeighbouringVoicesOutOfParallelFifths)
{
    const auto script = tuneFile ("chorale_fifths.py");
    long changes = 0, fifths = 0;
    for (const auto& file : allTunes)
        for (int64_t s : { seed, (int64_t) 7, (int64_t) 99 })
        {
            SCOPED_TRACE (file + " seed " + std::to_string (s));
            ASSERT_TRUE (p.importMidiFile (tuneFile (file)));
            p.style = 0;
            ASSERT_TRUE (p.generateOrchestration ((int) s));
            int code = 0;
            const auto out =
                runPython ({ "/usr/bin/python3", script.getFullPathName(), p.lastOrchestraMidiFile }, code);
            ASSERT_EQ (code, 0) << out;
            std::istringstream words (out);
            std::string word;
            long c = -1, f = -1;
            words >> word >> c >> word >> f;
            ASSERT_GT (c, 0) << out;
            changes += c;
            fifths += f;
        }
    EXPECT_LE (100.0 * (double) fifths / (double) changes, 0.5) << fifths << " in " << changes;
}

TEST_F (RealTunes, APlainOrModalTuneKeepsItsKey)
{
    struct Case
    {
        const char* file;
        int tonic;
        const char* reportKey; // the report's key line
        const char* signature; // the first key signature of "orquesta.mid", as mido names it
        std::set<int> scale;   // pitch classes of the detected key
    };
    const Case cases[] = {
        { "fa_mayor.mid", 5, "Tonalidad base: Fa mayor\n", "F", { 5, 7, 9, 10, 0, 2, 4 } },
        { "mi_bemol.mid", 3, "Tonalidad base: Mib mayor\n", "Eb", { 3, 5, 7, 8, 10, 0, 2 } },
        // A Dorian is written with the signature of its relative E minor.
        { "la_dorico.mid", 9, "Tonalidad base: La dórico\n", "Em", { 9, 11, 0, 2, 4, 6, 7 } },
    };
    for (const auto& c : cases)
        for (int style : { 0, 1, 14 })
        {
            SCOPED_TRACE (std::string (c.file) + " style " + std::to_string (style));
            ASSERT_TRUE (generate (c.file, style));
            EXPECT_EQ (p.melody.root, c.tonic);
            EXPECT_EQ (p.key, c.tonic);
            EXPECT_NE (p.report.find (c.reportKey), std::string::npos) << p.report.substr (0, 120);

            // Where the first section states the tune, its notes keep to its
            // key: no cadence sharpens them (later sections may modulate).
            ASSERT_FALSE (p.formPlan.sections.empty());
            const int64_t firstSectionEnd = (int64_t) p.formPlan.sections.front().bars * 1920;
            std::string foreign;
            for (const auto& n : p.parts[(size_t) melodyGuidePart])
                if (n.start < firstSectionEnd && c.scale.count (n.pitch % 12) == 0)
                    foreign += " " + std::to_string (n.pitch) + "@" + std::to_string (n.start);
            EXPECT_EQ (foreign, "");

            int code = 0;
            const auto out = runPython ({ "/usr/bin/python3", "-c",
                                          "import mido, sys\n"
                                          "keys = [m.key for t in mido.MidiFile(sys.argv[1]).tracks for m in t\n"
                                          "        if m.type == 'key_signature']\n"
                                          "print(keys[0] if keys else 'none')\n",
                                          p.lastOrchestraMidiFile },
                                        code);
            ASSERT_EQ (code, 0) << out;
            EXPECT_EQ (juce::String (out).trim().toStdString(), c.signature);
        }
}
