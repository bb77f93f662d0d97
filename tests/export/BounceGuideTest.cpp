/*
 * Checks the text guide written beside an export, from the whole text down to single table cells.
 * A tiny project is filled in, its guide is built under the state lock, and the result is compared
 * with stored texts. The file test then checks line ends, the missing byte order mark and a failed
 * write. The last tests call the row summaries and the row formatter directly, without a whole
 * guide.
 */
#include "export/BounceGuide.h"
#include "DawFileTools.h"
#include "ExportFolderTest.h"
#include "MidiTestSupport.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::coded;
using cantabel::test::fileBytes;
using cantabel::test::fileVerdict;

namespace
{
// Indexes into the processor's parts, counted from 0; the guide's table counts from 1, so part 11
// is shown as 12.
constexpr int violins = 11, englishHorn = 18, snare = 25;

// Violins with long and short notes and a legato keyswitch, the melody
// guide, the English horn and a snare.
void fillTinyProject (CantabelProcessor& p)
{
    // The stored texts depend on these values, so a change to this project needs matching changes
    // there.
    p.melody.ppq = 480;
    p.tempo = 120;
    p.fullOrchestra = false;
    // Both lists are sized to partCount and emptied first, so the indexes used below exist and no
    // part keeps earlier notes.
    p.parts.assign (partCount, {});
    p.partControllers.assign (partCount, {});
    p.parts[violins] = { coded (67, 960, 960, 3, 90, violins), coded (69, 1920, 960, 3, 100, violins),
                         coded (71, 2880, 100, 2, 101, violins) };
    p.parts[melodyGuidePart] = { coded (72, 0, 960, 1, 90, melodyGuidePart) };
    p.parts[englishHorn] = { coded (64, 0, 960, 1, 80, englishHorn) };
    p.parts[snare] = { coded (38, 0, 100, 1, 90, snare), coded (38, 480, 100, 1, 70, snare) };
    p.bounce.bounceTechs[violins][0].note = 24;
}

// A file that cannot be read gives an empty string, so the comparison in the test is what fails.
std::string golden (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("bounce").getChildFile (name).loadFileAsString().toStdString();
}

// The lock is held until the text is complete, so the project cannot change under the lock while
// the guide reads it.
std::string guide (CantabelProcessor& p, const std::string& title)
{
    const StateLock::Scoped lock (p.stateLock);
    return dawGuideText (p, title);
}

// Uses the docs folder of ExportFolderTest as the place for the written file.
class BounceGuide : public cantabel::test::ExportFolderTest
{
};
} // namespace

TEST_F (BounceGuide, GoldensWithOneTrackPerPartAndSplit)
{
    CantabelProcessor p;
    fillTinyProject (p);
    EXPECT_EQ (guide (p, "Cantabel"), golden ("guide_one_per_part.txt"));

    // Split with layers, and no vibrato: its line has no empty line after it.
    p.bounce.bounceSplit = true;
    p.bounce.bounceCapa = true;
    p.bounce.bounceVibratoCC = 0;
    const auto split = guide (p, "");
    EXPECT_EQ (split, golden ("guide_split.txt"));
    // The searches repeat details the stored text already holds, so they still guard them if that
    // text is ever replaced.
    EXPECT_NE (split.find ("El vibrato no se exporta.\nLa afinacion"), std::string::npos);
    EXPECT_NE (split.find ("  Cuerdas agudas largas: Violines I (largo)\n"
                           "  Cuerdas agudas cortas: Violines I (corto), Violines I (capa)\n"),
               std::string::npos);
    // The melody guide plays but belongs to no stem.
    EXPECT_EQ (split.substr (split.find ("STEMS")).find ("Guía"), std::string::npos);
}

TEST_F (BounceGuide, GuideFileIsCrLfWithoutMark)
{
    CantabelProcessor p;
    fillTinyProject (p);
    const auto file = docs.getChildFile ("bounce.txt");
    ASSERT_TRUE (writeDawGuideFile (p, file, "Cantabel"));
    EXPECT_NE (fileVerdict (file).find ("CRLF line terminators"), std::string::npos) << fileVerdict (file);
    const auto bytes = fileBytes (file);
    // rfind with position 0 can match only at the very start, which is where a UTF-8 mark would
    // stand.
    EXPECT_NE (bytes.rfind ("\xEF\xBB\xBF", 0), 0u);
    // The stored text has bare line feeds, so the carriage returns are taken out before comparing.
    EXPECT_EQ (juce::String (bytes).replace ("\r\n", "\n").toStdString(), golden ("guide_one_per_part.txt"));
    // On Linux /dev/full refuses writes as if the disk were full, so this exercises a write that
    // fails.
    EXPECT_FALSE (writeDawGuideFile (p, juce::File ("/dev/full"), "Cantabel"));
    EXPECT_EQ (fileBytes (file), bytes);
}

TEST_F (BounceGuide, EmptyProjectHasNoStemsAndMutesAllPercussion)
{
    CantabelProcessor p;
    p.parts.assign (partCount, {});
    p.fullOrchestra = false;
    const auto text = guide (p, "");
    // The text must begin with the track count: an empty title leaves no line of its own above it.
    EXPECT_EQ (text.rfind ("0 pistas (una por parte)\n", 0), 0u);
    EXPECT_EQ (text.find ("STEMS PARA LA ENTREGA"), std::string::npos);
    EXPECT_EQ (text.find ("PERCUSION QUE SE EXPORTA"), std::string::npos);
    EXPECT_NE (
        text.find ("Percusion muda en este genero: Bass Drum, Snare, Tom1, Tom2, hi-hat cerrado, hi-hat abierto, "
                   "Crash, Ride, Cymbals, Piatti, Triangle, Tam Tam\n"),
        std::string::npos);
}

TEST (BounceGuideRows, SummariesOfTracksWithAndWithoutCountedNotes)
{
    CantabelProcessor p;
    p.bounce.bounceTechs[11][0].note = 24;
    ExportTrack keysOnly;
    keysOnly.name = "Violines I (corto)";
    keysOnly.part = 11;
    keysOnly.channel = 4;
    // Both notes have pitch 24, the legato key set above, so the row counts 0 notes and shows
    // dashes for their range.
    keysOnly.notes = { coded (24, 0, 10, 0, 100), coded (24, 900, 10, 0, 100) };
    keysOnly.warnings = { "aviso uno", "aviso dos" };
    ExportTrack odd = keysOnly;
    odd.name = "Arpa";
    odd.part = 9;
    // With 24 as C0, pitches 30 and 40 give the range F#0-E1. For velocities 50 and 51 the middle
    // figure is 50, so the half is dropped.
    odd.notes = { coded (40, 0, 10, 9, 50), coded (30, 10, 10, 9, 51) };
    odd.warnings.clear();

    const auto rows = exportTrackSummaries (p, { keysOnly, odd });
    ASSERT_EQ (rows.size(), 2u);
    const std::array<std::string, trackSummaryColumns> empty = {
        "Violines I (corto)", "12", "0", "-", "0/0/0", "-", "5", "Legato=C0 "
    };
    EXPECT_EQ (rows[0].cells, empty);
    EXPECT_EQ (rows[0].warnings, keysOnly.warnings);
    EXPECT_EQ (rows[1].cells[2], "2");
    EXPECT_EQ (rows[1].cells[3], "F#0-E1");
    EXPECT_EQ (rows[1].cells[4], "50/50/51");
    EXPECT_EQ (rows[1].cells[5], "auto");
    EXPECT_EQ (rows[1].cells[7], "");
}

TEST (BounceGuideRows, TableCellsPadByCodePoints)
{
    const std::vector<size_t> widths = { 6, 3, 4 };
    // In UTF-8 "inglés" has seven bytes but six characters. Padding by bytes would count it as too
    // long and break the column for accented names.
    EXPECT_EQ (formatTableRow (widths, { "inglés", "a", "b" }), "inglés | a   | b");
    EXPECT_EQ (formatTableRow (widths, { "ingles", "a", "b" }), "ingles | a   | b");
    // A cell wider than its column, such as "abcd" in 3, is kept whole and pushes the rest of the
    // row right.
    EXPECT_EQ (formatTableRow (widths, { "é", "abcd", "xyz" }), "é      | abcd | xyz");
    // The last cell is never padded, and cells beyond the widths are dropped.
    EXPECT_EQ (formatTableRow (widths, { "a", "b", "c", "d" }), "a      | b   | c");
    // A lone cell is also the last one, so it gets neither padding nor a bar.
    EXPECT_EQ (formatTableRow (widths, { "a" }), "a");
}
