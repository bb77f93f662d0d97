/*
 * Generates complete pieces with CantabelProcessor and judges the exported MIDI files rather than
 * the data in memory. One path hands a file to a Python script and parses its text report into
 * readings per track, which are checked against ranges. The other starts this same test binary as
 * a child process, with an environment variable naming a folder, lets it write the same pieces
 * there and compares them byte for byte with the parent's own.
 */
#include "TestSupport.h"
#include "export/MetaText.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include "export/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

// Generated pieces as a user gets them: "orquesta.mid" read back by mido.
namespace
{
struct Piece
{
    int style;
    int seed;
};
// The child and the parent both walk this list and meet through file names built from style and
// seed, so each pair must be listed once.
constexpr Piece pieces[] = { { 1, 11 }, { 1, 2024 }, { 4, 11 },  { 4, 2024 },
                             { 8, 11 }, { 8, 2024 }, { 17, 11 }, { 17, 2024 } };

Melody pieceMelody()
{
    Melody m;
    static constexpr int steps[] = { 0, 2, 4, 5, 7, 9, 7, 4, 5, 4, 2, 0, 2, 4, 2, -1 };
    static constexpr int lengths[] = { 480, 240, 240, 960, 480, 480, 720, 240 };
    int tick = 0;
    for (int i = 0; i < 48; ++i)
    {
        const int length = lengths[i % 8];
        m.notes.push_back ({ 64 + steps[i % 16] + (i / 16) * 2, tick, length, 76 + (i * 7) % 30, 0, 0 });
        tick += length;
    }
    // Rounds up to whole bars. The eight lengths add up to 3840 ticks and run six times, so 23040
    // ticks make 12 bars; one tick more would make 13.
    m.bars = (tick + 1919) / 1920;
    return m;
}

// Two tracks of the user's own, a held line and repeated chords, that the
// generation lays into free wind parts.
std::vector<ImportedPart> importedTracks()
{
    ImportedPart line, chords;
    for (int bar = 0; bar < 64; ++bar)
    {
        // 1440 and 480 ticks fill the bar, so the line has no rests, while the chords below sound
        // for 720 of every 960 ticks.
        line.notes.push_back ({ 55 + (bar * 5) % 12, bar * 1920, 1440, 84, 0, 0 });
        line.notes.push_back ({ 57 + (bar * 3) % 12, bar * 1920 + 1440, 480, 70, 0, 0 });
        for (int beat = 0; beat < 4; beat += 2)
            for (int pitch : { 60, 64, 67 })
                chords.notes.push_back ({ pitch + (bar % 4) * 2, bar * 1920 + beat * 480, 720, 92, 0, 0 });
    }
    return { line, chords };
}

juce::File generate (CantabelProcessor& p, const Piece& piece)
{
    p.melody = pieceMelody();
    p.style = piece.style;
    p.importedParts = importedTracks();
    p.useImported = true;
    if (!p.generateOrchestration (piece.seed))
        return {};
    return juce::File (p.lastOrchestraMidiFile);
}

// Hex leaves no spaces and no bytes outside ASCII, so a name survives the command line and the
// word-by-word parsing of the report. The unsigned char keeps bytes from 0x80 up positive as
// indices: 0xE9 gives e and 9.
std::string hexOfName (int part)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : toMetaText (partLabel (part).toStdString()))
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Span
{
    int low = 0, high = 0, count = 0;
};

struct TrackReading
{
    std::string nameHex;
    Span velocities, cc1, cc11, cc21, bends;
    int lastBend = 0;
    int nearGuide = 0;
    double meanLagMs = 0.0;
};

// Returns an empty map if the script cannot start, runs too long or exits with an error; output
// keeps whatever it printed, for the failure message.
std::map<int, TrackReading> readPerformance (const juce::File& file, std::string& output)
{
    std::map<int, TrackReading> tracks;
    juce::ChildProcess python;
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("performance_check.py");
    if (!python.start (juce::StringArray{ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName(),
                                          hexOfName (melodyGuidePart) }))
        return tracks;
    // Reads before waiting: a child whose pipe fills up would block, and the wait would run into
    // its limit.
    output = python.readAllProcessOutput().toStdString();
    if (!python.waitForProcessToFinish (120000) || python.getExitCode() != 0)
        return {};
    std::istringstream in (output);
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream words (line);
        std::string word;
        int index = 0;
        words >> word >> index;
        auto& t = tracks[index];
        if (word == "track")
            words >> t.nameHex;
        else if (word == "performance")
        {
            // The script must print in this order: low, high and count for velocities, CC 1, CC
            // 11, CC 21 and bends, then the last bend. A change on either side has to be made on
            // both.
            for (auto* s : { &t.velocities, &t.cc1, &t.cc11, &t.cc21, &t.bends })
                words >> s->low >> s->high >> s->count;
            words >> t.lastBend;
        }
        else if (word == "lag")
            words >> t.nearGuide >> t.meanLagMs;
    }
    return tracks;
}

bool midoAvailable()
{
    juce::ChildProcess python;
    return python.start (juce::StringArray{ "/usr/bin/python3", "-c", "import mido" }) &&
           python.waitForProcessToFinish (30000) && python.getExitCode() == 0;
}

class PerformanceOnPieces : public cantabel::test::MessageLoopTest
{
};
} // namespace

TEST_F (PerformanceOnPieces, ExportedControllersStayInRange)
{
    if (!midoAvailable())
        GTEST_SKIP() << "python3-mido is not installed";
    std::map<std::string, int> partOfName;
    for (int part = 0; part < partCount; ++part)
        partOfName[hexOfName (part)] = part;

    for (const auto& piece : pieces)
    {
        SCOPED_TRACE ("style " + std::to_string (piece.style) + " seed " + std::to_string (piece.seed));
        CantabelProcessor p;
        const auto file = generate (p, piece);
        ASSERT_TRUE (file.existsAsFile());
        std::string output;
        const auto tracks = readPerformance (file, output);
        ASSERT_FALSE (tracks.empty()) << output;

        int withNotes = 0, withBends = 0;
        for (const auto& [index, t] : tracks)
        {
            // The "Acordes" chord track carries no part's performance.
            if (t.nameHex == cantabel::test::latinHex ("Acordes"))
                continue;
            ASSERT_TRUE (partOfName.count (t.nameHex)) << t.nameHex;
            const int part = partOfName[t.nameHex];
            SCOPED_TRACE (partName (part));
            if (t.velocities.count > 0)
            {
                ++withNotes;
                EXPECT_GE (t.velocities.low, 16);
                EXPECT_LE (t.velocities.high, 127);
            }
            if (t.cc1.count > 0)
                EXPECT_TRUE (t.cc1.low >= 1 && t.cc1.high <= 127);
            if (t.cc11.count > 0)
                EXPECT_TRUE (t.cc11.low >= 1 && t.cc11.high <= 127);
            if (t.cc21.count > 0)
                EXPECT_TRUE (t.cc21.low >= 0 && t.cc21.high <= 127);
            if (isPercussionPart (part))
            {
                EXPECT_EQ (t.cc1.count, 0);
                EXPECT_EQ (t.cc21.count, 0);
                EXPECT_EQ (t.bends.count, 0);
            }
            // A full bend is 8192 steps for 200 cents, so 20 cents are 819.2 and the limit is 820.
            // The last bend must be 0, so that the track does not end detuned.
            if (t.bends.count > 0)
            {
                ++withBends;
                // 20 cents at a range of 2 semitones.
                EXPECT_GE (t.bends.low, -820);
                EXPECT_LE (t.bends.high, 820);
                EXPECT_EQ (t.lastBend, 0);
            }
            if (t.velocities.count > 0 && part != melodyGuidePart && !isPercussionPart (part))
                EXPECT_GT (t.cc11.count, 0) << "every part with notes has an expression curve";

            // Style 1's inner and bass lines against the guide.
            if (piece.style == 1 && t.nearGuide >= 100 && part == 13)
            {
                // The mean is judged only from a nearGuide of 100 up, since a mean over few notes
                // would swing with the random timing.
                EXPECT_GE (t.meanLagMs, 2.0);
                EXPECT_LE (t.meanLagMs, 6.0);
            }
            if (piece.style == 1 && t.nearGuide >= 100 && part == 7)
            {
                EXPECT_GE (t.meanLagMs, -11.0);
                EXPECT_LE (t.meanLagMs, -5.0);
            }
        }
        EXPECT_GT (withNotes, 0);
        EXPECT_GT (withNotes, 1);
        EXPECT_GT (withBends, 0) << "the wind layers are detuned";
    }
}

// Writes the pieces into the folder named by CANTABEL_PIECES_OUT; run by the
// test below in a process of its own.
TEST_F (PerformanceOnPieces, ChildWritesPieces)
{
    // An ordinary run leaves the variable unset and skips; the parent test below sets it for its
    // child.
    const char* out = std::getenv ("CANTABEL_PIECES_OUT");
    if (out == nullptr)
        GTEST_SKIP() << "runs inside SameSeedSameFileInAnotherProcess";
    for (const auto& piece : pieces)
    {
        CantabelProcessor p;
        const auto file = generate (p, piece);
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (file.copyFileTo (
            juce::File (juce::String (out))
                .getChildFile (juce::String (piece.style) + "_" + juce::String (piece.seed) + ".mid")));
    }
}

TEST_F (PerformanceOnPieces, SameSeedSameFileInAnotherProcess)
{
    const auto folder = cantabel::test::makeTempFolder ("cantabel-pieces");
    ASSERT_TRUE (folder.isDirectory());
    {
        // The child inherits the environment when it starts, so the variable must be set before
        // that; the block ends its scope before the parent generates.
        cantabel::test::ScopedEnv env ("CANTABEL_PIECES_OUT", folder.getFullPathName().toRawUTF8());
        juce::ChildProcess child;
        // On Linux this link leads to the running executable, so the child is the same build.
        const auto self = juce::File ("/proc/self/exe").getLinkedTarget();
        // The filter keeps the child to the writing test; without it the child would run this test
        // too and start a child of its own.
        ASSERT_TRUE (child.start (
            juce::StringArray{ self.getFullPathName(), "--gtest_filter=PerformanceOnPieces.ChildWritesPieces" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (240000));
        ASSERT_EQ (child.getExitCode(), 0u) << output;
    }
    for (const auto& piece : pieces)
    {
        CantabelProcessor p;
        const auto mine = generate (p, piece);
        ASSERT_TRUE (mine.existsAsFile());
        const auto theirs = folder.getChildFile (juce::String (piece.style) + "_" + juce::String (piece.seed) + ".mid");
        // A skipped test also exits with 0, so a child that wrote nothing is noticed here.
        ASSERT_TRUE (theirs.existsAsFile()) << piece.style;
        juce::ChildProcess cmp;
        // cmp exits with 0 only for identical bytes and otherwise prints where they first differ,
        // which goes into the message.
        ASSERT_TRUE (cmp.start (juce::StringArray{ "cmp", mine.getFullPathName(), theirs.getFullPathName() }));
        const auto said = cmp.readAllProcessOutput();
        cmp.waitForProcessToFinish (30000);
        EXPECT_EQ (cmp.getExitCode(), 0u) << piece.style << "/" << piece.seed << ": " << said;
    }
    folder.deleteRecursively();
}
