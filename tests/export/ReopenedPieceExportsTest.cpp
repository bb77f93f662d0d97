#include "ExportFolderTest.h"
#include "MidoReader.h"
#include "export/DawProject.h"
#include "export/ExportFolder.h"
#include "export/MidiExports.h"
#include "model/ProjectFile.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using Files = std::map<std::string, std::string>;

// Every export a user can make of the piece, by file name: the orchestra
// pair, one file per part, the base melody and the DAW project.
Files exportEverything (CantabelProcessor& p)
{
    Files files;
    const auto folder = exportFolder();
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    EXPECT_TRUE (exportOrchestraMidi (p));
    EXPECT_FALSE (p.withoutMelodyMidiFailed);
    EXPECT_TRUE (exportDawProject (p, juce::File (p.lastOrchestraMidiFile)));
    for (int part = 0; part < (int) p.parts.size(); ++part)
        if (!p.parts[(size_t) part].empty())
            EXPECT_TRUE (exportPartMidiFile (p, part)) << part;
    EXPECT_TRUE (exportBaseMelodyMidi (p));
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
    {
        // The readme's build banner is the only text that is not the piece's.
        if (f.getFileName() == "LEEME.txt")
            continue;
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        files[f.getFileName().toStdString()] = std::string ((const char*) bytes.getData(), bytes.getSize());
    }
    return files;
}

// The notes of each track of "orquesta.mid" as mido reads them, one line per
// track, so that a difference names the track that moved.
std::vector<std::string> notesByTrack()
{
    const auto read = cantabel::test::readWithMido (exportFolder().getChildFile ("orquesta.mid"), true);
    EXPECT_TRUE (read.ok) << read.output;
    std::vector<std::string> tracks ((size_t) std::max (read.trackCount, 0));
    for (const auto& n : read.notes)
        if (n.track >= 0 && n.track < (int) tracks.size())
            tracks[(size_t) n.track] += std::to_string (n.pitch) + "@" + std::to_string ((int64_t) n.on) + " ";
    return tracks;
}

class ReopenedPieceExports : public cantabel::test::ExportFolderTest
{
};
} // namespace

// An imported, generated piece with the long and short notes apart, saved,
// opened by a fresh processor and exported again: every file the same.
TEST_F (ReopenedPieceExports, ASavedPieceExportsByteForByteAfterOpening)
{
    const auto project = docs.getChildFile ("obra.cantabelproj");
    Files before;
    std::vector<std::string> tracksBefore;
    {
        CantabelProcessor p;
        p.generationClock = [] { return (int64_t) 7654321; };
        ASSERT_TRUE (p.importMidiFile (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid")));
        ASSERT_TRUE (p.generatePiece()) << (int) p.lastGenerationOutcome;
        p.bounce.bounceSplit = true;
        before = exportEverything (p);
        tracksBefore = notesByTrack();
        ASSERT_TRUE (saveProjectFile (p, project));
    }
    ASSERT_GT (before.size(), 5u);
    ASSERT_GT (tracksBefore.size(), 40u);

    CantabelProcessor opened;
    ASSERT_TRUE (loadProjectFile (opened, project));
    ASSERT_TRUE (opened.bounce.bounceSplit);
    const auto after = exportEverything (opened);

    const auto tracksAfter = notesByTrack();
    ASSERT_EQ (tracksAfter.size(), tracksBefore.size());
    int moved = 0;
    for (size_t t = 0; t < tracksBefore.size(); ++t)
        if (tracksAfter[t] != tracksBefore[t])
            ++moved;
    EXPECT_EQ (moved, 0) << "of " << tracksBefore.size() << " tracks";

    for (const auto& [name, bytes] : before)
    {
        const auto found = after.find (name);
        ASSERT_NE (found, after.end()) << name;
        EXPECT_TRUE (found->second == bytes) << name << " differs after opening";
    }
    EXPECT_EQ (after.size(), before.size());
}

// A project never generated holds 45 empty lists: no theme is in use.
TEST_F (ReopenedPieceExports, AnOpenedProjectWithoutNotesUsesNoTheme)
{
    const auto project = docs.getChildFile ("vacio.cantabelproj");
    {
        CantabelProcessor p;
        ASSERT_TRUE (p.importMidiFile (juce::File (CANTABEL_TEST_DATA).getChildFile ("midi/pistas_bateria.mid")));
        ASSERT_TRUE (saveProjectFile (p, project));
    }
    CantabelProcessor opened;
    ASSERT_TRUE (loadProjectFile (opened, project));
    ASSERT_EQ (opened.parts.size(), 45u);
    ASSERT_FALSE (opened.formPlan.sections.empty());
    EXPECT_EQ (opened.themesInUse(), 0);
}
