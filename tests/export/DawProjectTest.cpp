/*
 * Checks the three files a DAW export puts beside its MIDI file by using them as their readers
 * would: the Lua script is run, the map is parsed by Python and the readme is compared as bytes.
 * The first tests turn a hand-made track list straight into text in the scratch folder. The later
 * ones call the export on a project. That export needs the MIDI file to exist, so
 * exportOrchestraMidi runs before exportDawProject wherever real output is wanted.
 */
#include "export/DawProject.h"
#include "DawFileTools.h"
#include "ExportFolderTest.h"
#include "MidiTestSupport.h"
#include "export/MidiExports.h"
#include "export/TextFileWriter.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::coded;
using cantabel::test::expectedReaperLog;
using cantabel::test::fileBytes;
using cantabel::test::fileVerdict;
using cantabel::test::readCsvWithPython;
using cantabel::test::runReaperScript;

namespace
{
// The channel counts from 0 and wraps after 16 parts: part 23 gets 23 % 16 = 7, which the map
// prints as 8. A layer is marked short even when isShort is false, as layoutExportTracks does for
// its own layer tracks.
ExportTrack track (const std::string& name, int part, NoteList notes, bool isShort = false, bool isLayer = false)
{
    ExportTrack t;
    t.name = name;
    t.part = part;
    t.notes = std::move (notes);
    t.channel = part % 16;
    t.isShort = isShort || isLayer;
    t.isLayer = isLayer;
    return t;
}

class DawProject : public cantabel::test::ExportFolderTest
{
protected:
    // Made on first use and free to be asked for again, since creating a folder that exists
    // succeeds. It lies inside docs, which SetUp empties, so no test finds files of an earlier
    // one.
    juce::File scratch() const
    {
        auto dir = docs.getChildFile ("scratch");
        dir.createDirectory();
        return dir;
    }
};
} // namespace

TEST_F (DawProject, ScriptRunsWithExactNamesAndPathWhateverThePathHolds)
{
    const std::vector<ExportTrack> tracks = {
        track ("Flautas 1+2", 0, {}),
        track ("Corno inglés", 3, {}),
        track ("Violín \"solo\" (largo)", 11, {}, false),
        track ("back\\slash\ttab", 12, {}, true),
    };
    const std::vector<std::string> names = { "Flautas 1+2", "Corno inglés", "Violín 'solo' (largo)",
                                             "back\\slash\ttab" };
    // After a plain first path, each one holds something with a meaning in Lua source: closers of
    // long brackets, quotes, a backslash before a quote, line breaks or control bytes. Put between
    // double quotes as it stands, the fifth would call os.exit (3). The last literal is split
    // because \x01 followed directly by 2 would read as one longer hex escape.
    const std::vector<std::string> paths = {
        "/home/ana/Documentos/Cantabel/orquesta.mid",
        "/home/ana/a]]b/orquesta.mid",
        "/home/ana/a]=]b]==]/orquesta.mid",
        "/home/ana/]] injected = true --[[/orquesta.mid",
        "/home/ana/\" .. os.exit(3) .. \"/orquesta.mid",
        "/home/ana/back\\slash\\\"/orquesta.mid",
        "/home/ana/dos\nlineas\r\n1/orquesta.mid",
        "/home/ana/Música/ñandú \x7f\x01"
        "2/orquesta.mid",
    };
    const auto script = scratch().getChildFile ("orchestra_reaper.lua");
    for (const auto& path : paths)
    {
        // Written as the export writes it, CR LF included.
        ASSERT_TRUE (writeCrLfTextFile (script, dawScriptText (path, tracks)));
        const auto run = runReaperScript (script);
        ASSERT_TRUE (run.ok) << path << "\n" << run.output;
        EXPECT_EQ (run.output, expectedReaperLog (names, path)) << path;
    }
}

TEST_F (DawProject, ScriptWithoutTracksMakesOne)
{
    const auto script = scratch().getChildFile ("orchestra_reaper.lua");
    ASSERT_TRUE (writeCrLfTextFile (script, dawScriptText ("/x/orquesta.mid", {})));
    const auto run = runReaperScript (script);
    ASSERT_TRUE (run.ok) << run.output;
    EXPECT_EQ (run.output, expectedReaperLog ({ "Pista 1" }, "/x/orquesta.mid"));
}

TEST_F (DawProject, MapReadsBackThroughPythonCsv)
{
    CantabelProcessor p;
    // Columns 0 and 3 of part 11 are the Legato and Staccato keys. Pitch 24 is written C0 and 26
    // D0, so middle C, 60, is C3.
    p.bounce.bounceTechs[11][0].note = 24;
    p.bounce.bounceTechs[11][3].note = 26;
    // Pitches 24 and 26 with articulation 0 stand for keyswitches among the music and must not be
    // counted: the first track has 3 notes with a mean of (90 + 100 + 101) / 3 = 97, and the
    // second, holding nothing else, reports 0 throughout and a dash as its articulation.
    const std::vector<ExportTrack> tracks = {
        track ("Violines I (largo)", 11,
               { coded (60, 0, 480, 3, 90), coded (62, 480, 480, 1, 100), coded (24, 470, 10, 0, 100),
                 coded (64, 960, 480, 3, 101) }),
        track ("Violines I (corto)", 11, { coded (26, 0, 10, 0, 100), coded (26, 500, 10, 0, 100) }, true),
        track ("Violines I (capa)", 11, { coded (67, 0, 100, 2, 80) }, true, true),
        track ("Coro \"a\", voces", 23, { coded (60, 0, 480, 1, 70) }, true),
    };
    const auto csv = scratch().getChildFile ("daw_map.csv");
    ASSERT_TRUE (writeCrLfTextFile (csv, dawMapText (tracks, p.percussionMap, p.bounce.bounceTechs)));
    const auto rows = readCsvWithPython (csv);
    ASSERT_TRUE (rows.isArray()) << fileBytes (csv);
    // The header and four tracks. A different count has to stop the test, as the loop below uses
    // the row number to index expected.
    ASSERT_EQ (rows.size(), 5);
    const auto violinKeys = techniqueKeysText (p.percussionMap, p.bounce.bounceTechs, 11);
    EXPECT_EQ (violinKeys, "Legato=C0 Staccato=D0 ");
    const std::vector<std::vector<std::string>> expected = {
        { "track", "name", "part", "channel", "articulation", "keyswitches", "notes", "vel_min", "vel_avg", "vel_max" },
        { "1", "Violines I (largo)", "12", "12", "largas", violinKeys, "3", "90", "97", "101" },
        { "2", "Violines I (corto)", "12", "12", "-", violinKeys, "0", "0", "0", "0" },
        { "3", "Violines I (capa)", "12", "12", "capa", violinKeys, "1", "80", "80", "80" },
        { "4", "Coro \"a\", voces", "24", "8", "cortas", techniqueKeysText (p.percussionMap, p.bounce.bounceTechs, 23),
          "1", "70", "70", "70" },
    };
    for (int r = 0; r < rows.size(); ++r)
    {
        ASSERT_EQ (rows[r].size(), 10) << r;
        for (int f = 0; f < 10; ++f)
            EXPECT_EQ (rows[r][f].toString().toStdString(), expected[(size_t) r][(size_t) f]) << r << "," << f;
    }
    // Only the field with a comma or quote is quoted.
    EXPECT_NE (fileBytes (csv).find ("\r\n4,\"Coro \"\"a\"\", voces\",24,"), std::string::npos);

    // An empty track list still gives one row, with part and keyswitches left blank. It is
    // compared as bytes first, since parsing would not show the CR LF; the parsed row then has to
    // keep ten fields, blanks counted.
    ASSERT_TRUE (writeCrLfTextFile (csv, dawMapText ({}, p.percussionMap, p.bounce.bounceTechs)));
    EXPECT_EQ (fileBytes (csv), "track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max\r\n"
                                "1,Pista 1,,0,largas,,0,0,0,0\r\n");
    EXPECT_EQ (readCsvWithPython (csv)[1].size(), 10);
}

TEST_F (DawProject, GeneratedProjectGetsAllThreeFilesBesideItsMidi)
{
    CantabelProcessor p;
    p.melody.ppq = 480;
    p.fullOrchestra = false;
    p.parts.assign (partCount, {});
    p.partControllers.assign (partCount, {});
    // Both flute notes are long, so the short flute track is empty yet still has to appear in the
    // list; the violins have one long note (3) and one short (2).
    p.parts[0] = { coded (72, 0, 960, 1, 90, 0), coded (74, 960, 960, 1, 95, 0) };
    p.parts[11] = { coded (67, 0, 960, 3, 90, 11), coded (69, 960, 100, 2, 100, 11) };
    p.bounce.bounceSplit = true;
    // Has to come first: it writes the MIDI file and leaves its path in lastOrchestraMidiFile,
    // which the next export takes.
    ASSERT_TRUE (exportOrchestraMidi (p));
    const juce::File midi (p.lastOrchestraMidiFile);
    ASSERT_TRUE (midi.existsAsFile());

    ASSERT_TRUE (exportDawProject (p, midi));
    const auto folder = midi.getParentDirectory();
    const auto script = folder.getChildFile ("orchestra_reaper.lua");
    const auto map = folder.getChildFile ("daw_map.csv");
    const auto readme = folder.getChildFile ("LEEME.txt");
    for (const auto& f : { script, map, readme })
    {
        ASSERT_TRUE (f.existsAsFile()) << f.getFullPathName();
        EXPECT_NE (fileVerdict (f).find ("CRLF line terminators"), std::string::npos) << fileVerdict (f);
        // rfind from position 0 can match only at the very start, so this says that the file has
        // no UTF-8 byte order mark.
        EXPECT_NE (fileBytes (f).rfind ("\xEF\xBB\xBF", 0), 0u);
    }

    const auto tracks = buildBounceTracks (p);
    std::vector<std::string> names;
    for (const auto& t : tracks)
        names.push_back (t.name);
    EXPECT_EQ (names, (std::vector<std::string>{ "Flautas 1+2 (largo)", "Flautas 1+2 (corto)", "Violines I (largo)",
                                                 "Violines I (corto)" }));
    const auto run = runReaperScript (script);
    ASSERT_TRUE (run.ok) << run.output;
    EXPECT_EQ (run.output, expectedReaperLog (names, midi.getFullPathName().toStdString()));
    EXPECT_EQ (readCsvWithPython (map).size(), 5);

    // The readme with its build banner masked.
    auto text = fileBytes (readme);
    const auto banner = text.find ("Cantabel build ");
    ASSERT_NE (banner, std::string::npos);
    const auto tail = text.substr (banner);
    // The build time changes from build to build, so its length is compared with a sample, which
    // works as long as date and time have a fixed width. The last 12 characters, from the space
    // before partes to the line end, are compared exactly.
    EXPECT_EQ (tail.size(), std::string ("Cantabel build Nov 26 2026 19:02:30 partes=45\r\n").size()) << tail;
    EXPECT_EQ (tail.substr (tail.size() - 12), " partes=45\r\n");
    text.erase (banner);
    EXPECT_EQ (text, "CANTABEL - Proyecto exportado\r\n\r\n"
                     "Archivos:\r\n  orquesta.mid (Tipo 1, una pista por parte)\r\n"
                     "  orchestra_reaper.lua (crea las pistas en Reaper)\r\n"
                     "  daw_map.csv (una fila por pista) con las columnas:\r\n"
                     "    track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max\r\n\r\n"
                     "Reaper: Actions > Show action list > ReaScript > orchestra_reaper.lua\r\n"
                     "  (crea las pistas con nombre e importa el MIDI)\r\n"
                     "Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\r\n"
                     "  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\r\n"
                     "  o arrastrar a un proyecto abierto si esta marcada su preferencia\r\n"
                     "  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\r\n"
                     "  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\r\n"
                     "Logic:   File > Import > MIDI File (crea las pistas)\r\n\r\n"
                     "El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\r\n"
                     "script a otro sitio, vuelve a exportarlo: el script lleva dentro la\r\n"
                     "ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\r\n"
                     "Reaper no inserta nada y no avisa.\r\n\r\n"
                     "Despues asigna Mirelune a cada pista usando daw_map.csv.\r\n\r\n"
                     "Generado por: ");
}

TEST_F (DawProject, FailuresAreReportedAndKeepEarlierFiles)
{
    CantabelProcessor p;
    const auto folder = scratch();
    EXPECT_FALSE (exportDawProject (p, folder.getChildFile ("orquesta.mid")));
    EXPECT_FALSE (folder.getChildFile ("orchestra_reaper.lua").exists());
    EXPECT_FALSE (folder.getChildFile ("daw_map.csv").exists());
    EXPECT_FALSE (folder.getChildFile ("LEEME.txt").exists());

    // A map that cannot be replaced fails the export; the others are written.
    const auto midi = folder.getChildFile ("orquesta.mid");
    // Four bytes are enough: the last call below succeeds with this file, so the export asks for
    // its presence and not for readable contents.
    ASSERT_TRUE (midi.replaceWithText ("MThd"));
    // A folder with the map's name blocks the write of that file and of no other.
    ASSERT_TRUE (folder.getChildFile ("daw_map.csv").createDirectory());
    EXPECT_FALSE (exportDawProject (p, midi));
    EXPECT_TRUE (folder.getChildFile ("orchestra_reaper.lua").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("LEEME.txt").existsAsFile());
    ASSERT_TRUE (folder.getChildFile ("daw_map.csv").deleteRecursively());
    EXPECT_TRUE (exportDawProject (p, midi));
}

// What the readme says the table holds is the table's own header, in either language.
TEST_F (DawProject, TheReadmeListsTheColumnsOfTheMap)
{
    CantabelProcessor p;
    p.parts.assign (partCount, {});
    p.partControllers.assign (partCount, {});
    p.parts[11] = { coded (67, 0, 960, 3, 90, 11) };
    ASSERT_TRUE (exportOrchestraMidi (p));
    const juce::File midi (p.lastOrchestraMidiFile);
    for (const bool english : { false, true })
    {
        SCOPED_TRACE (english ? "English" : "Spanish");
        setEnglishActive (english);
        // Looked up after the language is set, since the text depends on it. The line break is
        // trimmed because the readme is searched line by line, while the leading spaces stay, as
        // indexOf compares whole lines.
        const auto heading = trString ("  daw_map.csv (una fila por pista) con las columnas:\n").trimEnd();
        const bool written = exportDawProject (p, midi);
        // Back to Spanish before the assertion, which leaves the test on failure and would
        // otherwise pass English on to the tests after it.
        setEnglishActive (false);
        ASSERT_TRUE (written);
        juce::StringArray map, readme;
        map.addLines (juce::String (fileBytes (midi.getSiblingFile ("daw_map.csv"))));
        readme.addLines (juce::String (fileBytes (midi.getSiblingFile ("LEEME.txt"))));
        const int named = readme.indexOf (heading);
        ASSERT_GE (named, 0) << readme.joinIntoString ("\n");
        ASSERT_FALSE (map.isEmpty());
        EXPECT_EQ (readme[named + 1].trim(), map[0]);
    }
}
