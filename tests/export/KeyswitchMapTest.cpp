/*
 * Checks the text format that carries keyswitches, ranges, percussion notes and two timing values
 * between a project and a file. The pure functions writeKeyswitchMap and readKeyswitchMap are
 * tested on strings, and saveKeyswitchMapFile and loadKeyswitchMapFile on a temporary file and a
 * processor. Reading collects one message per problem and still returns the good entries, which a
 * load then applies as a single undo step. The tests therefore check both what was applied and
 * what the status text says, and that failed loads leave the project as it was.
 */
#include "export/KeyswitchMap.h"
#include "DawFileTools.h"
#include "TestSupport.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::fileBytes;
using cantabel::test::fileVerdict;

namespace
{
// Removes a carriage return only where a line feed follows. A lone one survives, which lets the
// round-trip test search the result for stray carriage returns.
std::string crlfToLf (std::string s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

class KeyswitchMapFiles : public cantabel::test::MessageLoopTest
{
protected:
    // Names a temporary path that is deleted with the fixture, so each test starts without a file
    // and writes its own.
    juce::TemporaryFile temp{ ".txt" };
    juce::File file() const { return temp.getFile(); }
};
} // namespace

TEST_F (KeyswitchMapFiles, DefaultProjectRoundTrips)
{
    CantabelProcessor p;
    ASSERT_TRUE (saveKeyswitchMapFile (p, file()));
    const auto first = fileBytes (file());
    // rfind with position 0 can match only at the start, so a result other than 0 means the file
    // has no byte order mark. The header check below uses the same idiom the other way round.
    EXPECT_NE (first.rfind ("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE (fileVerdict (file()).find ("CRLF line terminators"), std::string::npos) << fileVerdict (file());
    EXPECT_EQ (crlfToLf (first).find ('\r'), std::string::npos);
    const auto text = crlfToLf (first);
    EXPECT_EQ (text.rfind ("# Keyswitches y notas de percusion (Quillet / Cantabel)\n"
                           "# Notas como en Cubase: C3 = 60, C-2 = 0. \"-\" = sin keyswitch.\n",
                           0),
               0u);
    // Unset techniques are written out as "-" rather than left out, so the file doubles as a form
    // that lists every name a user can fill in for the part.
    EXPECT_NE (text.find ("\n0 Flautas 1+2: Legato=-; Long=-; Pizzicato=-; Staccato=-; Con Sordino=-; Tremolo=-; "
                          "Trill Major 2nd=-; Trill Minor 2nd=-\n"),
               std::string::npos);
    EXPECT_NE (text.find ("\n11 Violines I: desde=-; hasta=-\n"), std::string::npos);
    // Part 24 is percussion and gets no line by number, neither for keyswitches nor for ranges;
    // the reader rejects such lines too.
    EXPECT_EQ (text.find ("\n24 "), std::string::npos);
    EXPECT_EQ (text.back(), '\n');

    const auto before = p.bounce;
    const auto map = p.percussionMap;
    const auto loaded = loadKeyswitchMapFile (p, file());
    // The values read equal those in the project, yet the load counts as a change and leaves an
    // undo step. What counts is that entries were read, not that they differ.
    EXPECT_TRUE (loaded.changed);
    // Entries of "-" are part of these totals, because the reader returns them as entries with the
    // note -1.
    EXPECT_EQ (loaded.message,
               juce::String::fromUTF8 ("Mapa cargado: 261 keyswitches y 60 notas de percusión y 33 rangos."));
    EXPECT_EQ (p.bounce, before);
    EXPECT_EQ (p.percussionMap, map);
    EXPECT_EQ (p.bounce.bounceLead, 10);
    EXPECT_EQ (p.bounce.bounceDur, 20);
    EXPECT_EQ (p.lastUndoDescription(), trString ("cargar mapa de teclas"));

    ASSERT_TRUE (saveKeyswitchMapFile (p, file()));
    // Saving after the load must give the same bytes, so nothing is lost or reordered on the way
    // through the file.
    EXPECT_EQ (fileBytes (file()), first);
}

TEST_F (KeyswitchMapFiles, SetNotesComeBackByName)
{
    CantabelProcessor p;
    // Names follow octave = note / 12 - 2. So 24 is C0, 127 is 10 x 12 + 7 and thus G8, and the
    // range 55 to 100 reads G2 to E6.
    p.bounce.bounceTechs[11][0].note = 24;
    p.bounce.bounceTechs[timpaniPart][4].note = 127;
    p.bounce.rangos[11] = { 55, 100 };
    p.bounce.bounceLead = 7;
    // The text in memory ends its lines with a plain line feed, which the searches below rely on;
    // CRLF appears only in the saved file.
    const auto text = writeKeyswitchMap (p.bounce.bounceTechs, p.percussionMap, 7, 20, p.bounce.rangos);
    EXPECT_NE (text.find ("\n11 Violines I: Legato=C0; Long=-;"), std::string::npos);
    EXPECT_NE (text.find ("\n8 Timpani: Golpe directo=-; Golpe fuerte=-; Golpe muteado=-; Golpe en el borde=-; "
                          "Redoble=G8\n"),
               std::string::npos);
    EXPECT_NE (text.find ("\n11 Violines I: desde=G2; hasta=E6\n"), std::string::npos);
    EXPECT_NE (text.find ("\nantelacion = 7\n"), std::string::npos);

    CantabelProcessor q;
    const auto read = readKeyswitchMap (text, partCount);
    EXPECT_TRUE (read.errors.empty());
    EXPECT_EQ (read.antelacion, 7);
    // The range comparison and the load need one slot per part, so a wrong size stops the test
    // here.
    ASSERT_TRUE (q.bounce.rangos.size() == 45u);
    ASSERT_TRUE (saveKeyswitchMapFile (p, file()));
    EXPECT_TRUE (loadKeyswitchMapFile (q, file()).changed);
    EXPECT_EQ (q.bounce.bounceTechs, p.bounce.bounceTechs);
    EXPECT_EQ (q.bounce.rangos, p.bounce.rangos);
    EXPECT_EQ (q.percussionMap, p.percussionMap);
    EXPECT_EQ (q.bounce.bounceLead, 7);
}

TEST (KeyswitchMap, BadLinesAreReportedWithTheirNumbers)
{
    // Line numbers count comments and blank lines.
    const std::string text = "# comentario\n"                                   // 1
                             "\n"                                               // 2
                             "foo = x\n"                                        // 3
                             "foo = 3\n"                                        // 4
                             "antelacion = 241\n"                               // 5
                             "[rangos] y mas\n"                                 // 6
                             "11 Violines I: desde=C3\n"                        // 7
                             "11 Violines I\n"                                  // 8
                             "[KEYSWITCHES]\n"                                  // 9
                             "24 Percusión: Bass Drum: x=1\n"                   // 10
                             "45 x: Legato=C3\n"                                // 11
                             "8 Timpani: Legato=C1; Redoble=C1\n"               // 12
                             "0 Flautas 1+2: legato=c#0; long=do1\n"            // 13
                             "0 Flautas 1+2: Legato=H2; Long=C; Staccato=128\n" // 14
                             "0 Flautas 1+2: Legato\n"                          // 15
                             "1 Oboes: Legato=C3;;\n"                           // 16
                             "Flautas: Legato=C3\n"                             // 17
                             "2 Clarinetes\n"                                   // 18
                             "[Rangos]\n"                                       // 19
                             "11 Violines I: desde=C4; hasta=C3\n"              // 20
                             "12 Violines II: desde=C3\n"                       // 21
                             "13 Violas:\n"                                     // 22
                             "14 Chelos: desde=X; hasta=C3\n"                   // 23
                             "14 Chelos: de=C2; hasta=C3\n"                     // 24
                             "25 Snare: desde=C3\n"                             // 25
                             "[percusión]\n"                                    // 26
                             "snare: golpe FUERTE=40; Redoble=-; roll=3\n"      // 27
                             "Cencerro: Redoble=40\n"                           // 28
                             "duración = 30\n"                                  // 29
                             "[otra]\n"                                         // 30
                             "0 Flautas 1+2: Legato=C3\n";                      // 31
    // The text mixes bad lines with odd but valid ones, so one read shows both that errors do not
    // stop the reader and that the line count stays right.
    const auto read = readKeyswitchMap (text, partCount);

    const std::vector<std::string> expected = {
        "línea 3: valor fuera de 1..240",
        "línea 4: clave desconocida foo",
        "línea 5: valor fuera de 1..240",
        "línea 6: sección desconocida [rangos] y mas",
        "línea 7: valor fuera de 1..240",
        "línea 8: no se entiende",
        "línea 10: la percusión va en [percusion]",
        "línea 11: la línea tiene que empezar por el número de la parte",
        "línea 12: técnica desconocida Legato",
        "línea 14: nota no válida H2",
        "línea 14: nota no válida C",
        "línea 14: nota no válida 128",
        "línea 15: cada técnica va como nombre=nota",
        "línea 17: la línea tiene que empezar por el número de la parte",
        "línea 18: falta ':'",
        "línea 20: el rango va al revés",
        "línea 23: nota no válida X",
        "línea 24: se esperaba desde= y hasta=, no de",
        "línea 25: la percusión no tiene rango: su nota es el golpe",
        "línea 27: técnica de percusión desconocida roll",
        "línea 28: instrumento de percusión desconocido Cencerro",
        "línea 30: sección desconocida [otra]",
        "línea 31: valor fuera de 1..240",
    };
    EXPECT_EQ (read.errors, expected);

    const std::vector<KeyswitchEntry> keys = { { 8, 4, 36 }, { 0, 0, 25 }, { 0, 1, 36 }, { 1, 0, 60 } };
    EXPECT_EQ (read.keyswitches, keys);
    const std::vector<RangeEntry> ranges = { { 12, 60, -1 }, { 13, -1, -1 } };
    EXPECT_EQ (read.ranges, ranges);
    // The accented, lower-case header opens the section as well. Here the first number is the
    // instrument: Snare is 1, with 40 for technique 1 and "-" as -1 for technique 4.
    const std::vector<PercussionEntry> percussion = { { 1, 1, 40 }, { 1, 4, -1 } };
    EXPECT_EQ (read.percussion, percussion);
    // The value 241 was refused, so the field keeps -1, meaning not given. The 30 is accepted
    // although its line stands inside the percussion section.
    EXPECT_EQ (read.antelacion, -1);
    EXPECT_EQ (read.duracion, 30);
}

TEST (KeyswitchMap, ByteOrderMarkAndBlanksChangeNothing)
{
    // Blanks are allowed around names and signs and even inside a note: "D 0" is (0 + 2) x 12 + 2
    // = 26. The tab, the trailing semicolon and the CRLF endings must not cause errors either.
    const std::string text = "antelacion = 12\r\n[keyswitches]\r\n\t0 Flautas 1+2 :  Staccato = D 0 ;\r\n";
    const auto plain = readKeyswitchMap (text, partCount);
    const auto marked = readKeyswitchMap ("\xEF\xBB\xBF" + text, partCount);
    EXPECT_TRUE (plain.errors.empty());
    EXPECT_EQ (plain.antelacion, 12);
    ASSERT_EQ (plain.keyswitches.size(), 1u);
    EXPECT_EQ (plain.keyswitches[0], (KeyswitchEntry{ 0, 3, 26 }));
    EXPECT_EQ (marked.errors, plain.errors);
    EXPECT_EQ (marked.keyswitches, plain.keyswitches);
    EXPECT_EQ (marked.antelacion, 12);
    // A mark on a later line is no mark.
    EXPECT_EQ (readKeyswitchMap ("\n\xEF\xBB\xBF"
                                 "antelacion = 12",
                                 partCount)
                   .errors.size(),
               1u);
}

TEST_F (KeyswitchMapFiles, LoadAppliesWhatItCanAndReportsTheRest)
{
    CantabelProcessor p;
    p.bounce.rangos[11] = { 40, 90 };
    ASSERT_TRUE (file().replaceWithText ("antelacion = 12\n[rangos]\n11 Violines I: desde=C4; hasta=C3\n"));
    const auto loaded = loadKeyswitchMapFile (p, file());
    EXPECT_TRUE (loaded.changed);
    EXPECT_EQ (loaded.message,
               juce::String::fromUTF8 ("Mapa cargado: 0 keyswitches y 0 notas de percusión. 1 líneas no se "
                                       "entienden; la primera: línea 3: el rango va al revés"));
    EXPECT_EQ (p.bounce.bounceLead, 12);
    // The reversed range is reported and not applied, so the range set before the load stays,
    // while the lead from the same file is taken.
    EXPECT_EQ (p.bounce.rangos[11], (std::pair<int32_t, int32_t>{ 40, 90 }));
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.bounce.bounceLead, 10);

    ASSERT_TRUE (file().replaceWithText ("# nada\nfoo\n"));
    const auto empty = loadKeyswitchMapFile (p, file());
    EXPECT_FALSE (empty.changed);
    EXPECT_EQ (empty.message, juce::String::fromUTF8 ("El fichero no trae keyswitches ni notas de percusión. 1 "
                                                      "líneas no se entienden; la primera: línea 2: no se entiende"));
    // The undo above used up the only step, so a false here shows that a load with nothing to
    // apply adds none.
    EXPECT_FALSE (p.undo());

    // The first line fails because 200 is above 127, and the second still applies to the same
    // technique: D1 is (1 + 2) x 12 + 2 = 38.
    ASSERT_TRUE (file().replaceWithText ("[percusion]\nSnare: Golpe directo=200\nSnare: Golpe directo=D1\n"));
    EXPECT_TRUE (loadKeyswitchMapFile (p, file()).changed);
    EXPECT_EQ (p.percussionMap.notes[1][0], 38);

    const auto missing = loadKeyswitchMapFile (p, file().getSiblingFile ("no-existe.txt"));
    EXPECT_FALSE (missing.changed);
    EXPECT_EQ (missing.message, trString ("No se encuentra el fichero."));
}

TEST_F (KeyswitchMapFiles, FailuresLeaveFileAndProjectAlone)
{
    CantabelProcessor p;
    const auto before = p.bounce;
    // On Linux /dev/full opens normally but fails each write for lack of space, so this reaches
    // the write error rather than the open error that the missing folder below gives.
    EXPECT_FALSE (saveKeyswitchMapFile (p, juce::File ("/dev/full")));
    EXPECT_EQ (p.bounce, before);
    EXPECT_FALSE (saveKeyswitchMapFile (p, juce::File ("/no-such-folder/teclas.txt")));

    // A huge file is refused unread, the project untouched.
    std::string big (maxKeyswitchMapBytes + 1, '#');
    // The setting is exactly 16 characters long, so the size stays one byte over the limit. If the
    // file were read after all, the lead would become 12 and the comparison with the earlier state
    // would fail.
    big.replace (0, 16, "antelacion = 12\n");
    ASSERT_TRUE (file().replaceWithData (big.data(), big.size()));
    const auto refused = loadKeyswitchMapFile (p, file());
    EXPECT_FALSE (refused.changed);
    EXPECT_EQ (refused.message, trString ("El fichero pasa de 1 MiB: no es un mapa de teclas."));
    EXPECT_EQ (p.bounce, before);
    // An empty history shows that the refusal came before any undo step was stored.
    EXPECT_TRUE (p.undoHistory.empty());
}

TEST_F (KeyswitchMapFiles, StrayBytesAreShownEscapedInTheStatus)
{
    // A lone continuation byte made the framework count fewer bytes than it
    // copied into the status text.
    struct Case
    {
        const char* hex;
        const char* shown; // the line as the status quotes it
    };
    // Bytes that form no complete UTF-8 character are shown as \x and two hex digits, one by one.
    // In the last case the complete character in front stays as it is and only the two bytes of
    // the cut-off sequence are escaped.
    const Case cases[] = {
        { "5b6f6f804423203b6d6f6f", "[oo\\x80D# ;moo" },
        { "666f6fff203d2033", "foo\\xFF" },
        { "c3a9e282203d20310a", "\xc3\xa9\\xE2\\x82" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        // Written as raw bytes, since passing them through a framework string could alter the
        // invalid sequences under test.
        bytes.loadFromHexString (c.hex);
        ASSERT_TRUE (file().replaceWithData (bytes.getData(), bytes.getSize()));
        CantabelProcessor p;
        const auto before = p.bounce;
        const auto loaded = loadKeyswitchMapFile (p, file());
        EXPECT_FALSE (loaded.changed) << c.hex;
        // The quoted piece must be the very end of the message, so text lost or added after the
        // escaped bytes would show here. The check of the beginning covers the rest of the status.
        EXPECT_TRUE (loaded.message.endsWith (juce::String::fromUTF8 (c.shown))) << loaded.message;
        EXPECT_TRUE (loaded.message.startsWith (trString ("El fichero no trae keyswitches ni notas de percusión.")))
            << loaded.message;
        EXPECT_EQ (p.bounce, before) << c.hex;
    }
}
