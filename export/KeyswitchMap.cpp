/*
 * Turns the key map of the project into editable text and back. Saving builds the text from the
 * project under the state lock and writes the file after the lock is released. Loading runs the
 * text through a line parser that remembers the current section, cuts part lines into a head and
 * name=note pairs, and collects entries and error texts in one KeyswitchMapFile. Parsing changes
 * nothing in the project; the entries are applied afterwards under the same lock, after an undo
 * snapshot.
 */
#include "export/KeyswitchMap.h"

#include "export/TextFileWriter.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/TechniqueKeys.h"
#include "model/libbase/Texts.h"
#include "model/libbase/Utf8Text.h"
#include "processor/CantabelProcessor.h"

#include <string_view>

namespace
{
// The result is a view into the caller's text and must not outlive it. Dropping '\r' here is what
// lets files with CRLF line ends parse, since lines are cut at '\n' alone.
std::string_view trimBlanks (std::string_view s)
{
    const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank (s.front()))
        s.remove_prefix (1);
    while (!s.empty() && blank (s.back()))
        s.remove_suffix (1);
    return s;
}

// Touches only A..Z, so the bytes of multi-byte UTF-8 letters pass through unchanged and accented
// letters have to match byte for byte.
void asciiLower (std::string& s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
}

std::string lowered (std::string_view s)
{
    std::string out (s);
    asciiLower (out);
    return out;
}

bool sameIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    return lowered (a) == lowered (b);
}

// 1 to 6 ASCII digits; -1 otherwise.
int parsePartNumber (std::string_view s)
{
    // Six digits keep the result at 999999 or less, so the sum below cannot overflow. Empty text
    // must be refused here, or it would come out as 0, a valid part number.
    if (s.empty() || s.size() > 6)
        return -1;
    int n = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

struct NamePair
{
    std::string name;
    std::string value;
};

// False when a piece lacks "=": the whole line is then rejected.
bool parseNamePairs (std::string_view rest, std::vector<NamePair>& pairs)
{
    // Empty pieces are skipped, so a trailing ";" does no harm. On false, pairs may already hold
    // the pieces before the bad one, and the caller has to discard them.
    while (true)
    {
        const auto semicolon = rest.find (';');
        const auto piece = trimBlanks (rest.substr (0, semicolon));
        if (!piece.empty())
        {
            // Only the first "=" divides the piece: "legato = C3" gives "legato" and "C3", while
            // "legato=" gives an empty value, which pairNote takes as no note.
            const auto equals = piece.find ('=');
            if (equals == std::string_view::npos)
                return false;
            pairs.push_back ({ std::string (trimBlanks (piece.substr (0, equals))),
                               std::string (trimBlanks (piece.substr (equals + 1))) });
        }
        // Tested after the piece is stored, because the last piece has no semicolon behind it.
        if (semicolon == std::string_view::npos)
            return true;
        rest.remove_prefix (semicolon + 1);
    }
}

// The message is translated but the detail is added as it stands, so messages that take a detail
// end in a space.
void addLineError (KeyswitchMapFile& out, int line, const char* message, std::string_view detail = {})
{
    out.errors.push_back (std::string (tr ("línea ")) + std::to_string (line) + ": " + tr (message) +
                          std::string (detail));
}

// The note of a pair's value, -1 for none; false (with the error added)
// when the value is not a note.
bool pairNote (KeyswitchMapFile& out, int line, const std::string& value, int& note)
{
    // "No note" is a valid value that clears a key, so success is reported apart from the note: -1
    // with true means none. After false, note must not be used.
    if (value.empty() || value == "-")
    {
        note = -1;
        return true;
    }
    note = parseNoteName (value);
    if (note >= 0 && note <= 127)
        return true;
    addLineError (out, line, "nota no válida ", value);
    return false;
}

// The index returned is also the technique position in PercussionMap::notes, so the search follows
// the order of percussionTechniqueName.
int percussionTechniqueIndex (const std::string& name)
{
    for (int t = 0; t < percussionTechniqueCount; ++t)
        if (sameIgnoringAsciiCase (name, percussionTechniqueName (t)))
            return t;
    return -1;
}

// The timpani part takes its technique names from the percussion list, even though its line would
// stand among the keyswitches. The result is later used as a position in that part's bounceTechs
// list.
int partTechniqueIndex (int part, const std::string& name)
{
    if (part == timpaniPart)
        return percussionTechniqueIndex (name);
    for (int t = 0; t < exportTechniqueCount; ++t)
        if (sameIgnoringAsciiCase (name, techniqueName (t)))
            return t;
    return -1;
}

enum class MapSection
{
    // Holds before the first header and after an unknown one; content lines are then read as key
    // lines.
    none,
    keyswitches,
    percussion,
    ranges
};

void readKeyLine (KeyswitchMapFile& out, int line, std::string_view text)
{
    const auto equals = text.find ('=');
    if (equals == std::string_view::npos)
    {
        addLineError (out, line, "no se entiende");
        return;
    }
    const auto key = lowered (trimBlanks (text.substr (0, equals)));
    // Text that is not a plain number comes back as -1 and so fails the same range test as 0 or
    // 241. The value is checked before the key, so a line wrong in both gets only the range error.
    const auto number = parsePartNumber (trimBlanks (text.substr (equals + 1)));
    if (number < 1 || number > 240)
    {
        addLineError (out, line, "valor fuera de 1..240");
        return;
    }
    // Both spellings are accepted, with and without the accent. If a key is repeated, the last
    // valid line wins.
    if (key == "antelacion" || key == "antelación")
        out.antelacion = number;
    else if (key == "duracion" || key == "duración")
        out.duracion = number;
    else
        addLineError (out, line, "clave desconocida ", key);
}

// The part number that starts a part line; -1 (with the error added) when
// there is none below parts or it is a percussion part.
int linePart (KeyswitchMapFile& out, int line, std::string_view head, int parts, const char* percussionMessage)
{
    // Only the digits before the first space count: "12 Violas" gives 12. The name after them is
    // for the reader of the file and is not compared with the project's part name.
    const auto part = parsePartNumber (head.substr (0, head.find (' ')));
    if (part < 0 || part >= parts)
    {
        addLineError (out, line, "la línea tiene que empezar por el número de la parte");
        return -1;
    }
    if (isPercussionPart (part))
    {
        addLineError (out, line, percussionMessage);
        return -1;
    }
    return part;
}

// Each pair is on its own: an unknown name or a bad note drops only it.
template <typename IndexOf, typename Add>
void readTechniquePairs (KeyswitchMapFile& out, int line, const std::vector<NamePair>& pairs, IndexOf indexOf,
                         const char* unknownMessage, Add add)
{
    // indexOf turns a name into a technique position or a negative value, and add stores the
    // accepted pair, so both technique sections share the same error handling.
    for (const auto& pair : pairs)
    {
        const int technique = indexOf (pair.name);
        if (technique < 0)
        {
            addLineError (out, line, unknownMessage, pair.name);
            continue;
        }
        int note = -1;
        if (pairNote (out, line, pair.value, note))
            add (technique, note);
    }
}

void readKeyswitchLine (KeyswitchMapFile& out, int line, std::string_view head, const std::vector<NamePair>& pairs,
                        int parts)
{
    // linePart has already added the error when it returns -1, so the line is dropped without a
    // second message.
    const int part = linePart (out, line, head, parts, "la percusión va en [percusion]");
    if (part < 0)
        return;
    readTechniquePairs (
        out, line, pairs, [part] (const std::string& name) { return partTechniqueIndex (part, name); },
        "técnica desconocida ",
        [&] (int technique, int note) {
            out.keyswitches.push_back ({ part, technique, note });
        });
}

void readPercussionLine (KeyswitchMapFile& out, int line, std::string_view head, const std::vector<NamePair>& pairs)
{
    // Here the whole head is the instrument's name, with no number in front. The loop condition
    // ends the search at the first match.
    int instrument = -1;
    for (int k = 0; k < percussionInstrumentCount && instrument < 0; ++k)
        if (sameIgnoringAsciiCase (head, percussionInstrumentName (k)))
            instrument = k;
    if (instrument < 0)
    {
        addLineError (out, line, "instrumento de percusión desconocido ", head);
        return;
    }
    readTechniquePairs (out, line, pairs, percussionTechniqueIndex, "técnica de percusión desconocida ",
                        [&] (int technique, int note) {
                            out.percussion.push_back ({ instrument, technique, note });
                        });
}

void readRangeLine (KeyswitchMapFile& out, int line, std::string_view head, const std::vector<NamePair>& pairs,
                    int parts)
{
    const int part = linePart (out, line, head, parts, "la percusión no tiene rango: su nota es el golpe");
    if (part < 0)
        return;
    // A bound the line does not name stays at -1, and loading replaces both bounds together. A
    // line with only "desde=C3" therefore also clears the upper bound, and one without pairs
    // clears the whole range.
    int lowest = -1;
    int highest = -1;
    bool bad = false;
    for (const auto& pair : pairs)
    {
        int note = -1;
        if (!pairNote (out, line, pair.value, note))
        {
            // Unlike technique pairs, a range is taken whole or not at all. The loop still goes
            // on, so that every bad pair of the line gets its own error.
            bad = true;
            continue;
        }
        const auto name = lowered (pair.name);
        if (name == "desde")
            lowest = note;
        else if (name == "hasta")
            highest = note;
        else
        {
            addLineError (out, line, "se esperaba desde= y hasta=, no ", pair.name);
            bad = true;
        }
    }
    // The order matters only when both bounds are notes. "desde=C4; hasta=C3" reads as 72 and 60
    // and is refused; equal bounds make a range of one note.
    if (lowest >= 0 && highest >= 0 && highest < lowest)
    {
        addLineError (out, line, "el rango va al revés");
        return;
    }
    if (!bad)
        out.ranges.push_back ({ part, lowest, highest });
}

void appendNamedPair (std::string& text, bool first, const std::string& name, int note)
{
    // The first pair follows the colon after a space and later ones follow "; ", the separator
    // parseNamePairs cuts at.
    text += first ? " " : "; ";
    text += name;
    text += '=';
    text += keyMapNoteName (note);
}
} // namespace

// The "-" written for a missing note is read back by pairNote as -1.
std::string keyMapNoteName (int note)
{
    return note >= 0 && note <= 127 ? noteName (note) : "-";
}

std::string writeKeyswitchMap (const std::vector<std::vector<TechniqueKey>>& techniques, const PercussionMap& map,
                               int lead, int length, const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
    std::string text = "# Keyswitches y notas de percusion (Quillet / Cantabel)\n"
                       "# Notas como en Cubase: C3 = 60, C-2 = 0. \"-\" = sin keyswitch.\n"
                       "# Las partes se reconocen por su numero; lo que no aparezca se queda como este.\n"
                       "\n";
    // These two lines stand before the first header, where readKeyswitchMap sends every content
    // line to readKeyLine.
    text += "antelacion = " + std::to_string (lead) + "\n";
    text += "duracion = " + std::to_string (length) + "\n\n[keyswitches]\n";
    const int parts = (int) techniques.size();
    for (int i = 0; i < parts; ++i)
    {
        if (isPercussionPart (i))
            continue;
        // The number is the part's index in techniques, not a count of the lines written, so
        // skipped percussion parts leave gaps. The reader finds the part by this number alone.
        text += std::to_string (i) + " " + partName (i) + ":";
        bool first = true;
        for (const auto& key : techniques[(size_t) i])
        {
            appendNamedPair (text, first, key.name, key.note);
            first = false;
        }
        text += '\n';
    }
    text += "\n[percusion]\n";
    for (int k = 0; k < percussionInstrumentCount; ++k)
    {
        text += std::string (percussionInstrumentName (k)) + ":";
        // Every technique gets a pair, with "-" where there is no note, so loading the text also
        // restores the empty places.
        for (int t = 0; t < percussionTechniqueCount; ++t)
            appendNamedPair (text, t == 0, percussionTechniqueName (t), map.notes[(size_t) k][(size_t) t]);
        text += '\n';
    }
    text += "\n[rangos]\n";
    for (int i = 0; i < parts; ++i)
    {
        if (isPercussionPart (i))
            continue;
        // ranges may be shorter than techniques; parts beyond its end are written as "desde=-;
        // hasta=-".
        const auto range = i < (int) ranges.size() ? ranges[(size_t) i] : std::pair<int32_t, int32_t>{ -1, -1 };
        text += std::to_string (i) + " " + partName (i) + ": desde=" + keyMapNoteName (range.first) +
                "; hasta=" + keyMapNoteName (range.second) + "\n";
    }
    return text;
}

KeyswitchMapFile readKeyswitchMap (const std::string& text, int parts)
{
    KeyswitchMapFile out;
    auto section = MapSection::none;
    std::string_view rest (text);
    // Blank lines and comments are counted too, so the number in an error matches the line shown
    // in a text editor.
    for (int number = 1;; ++number)
    {
        const auto end = rest.find ('\n');
        auto line = rest.substr (0, end);
        // A UTF-8 byte order mark can stand only at the very start. It has to go before the tests
        // below, or a first line starting with "#" or "[" would not be recognised.
        if (number == 1 && line.size() > 2 && line.substr (0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix (3);
        line = trimBlanks (line);

        if (!line.empty() && line[0] != '#')
        {
            if (line[0] == '[')
            {
                const auto header = lowered (line);
                if (header == "[keyswitches]")
                    section = MapSection::keyswitches;
                else if (header == "[percusion]" || header == "[percusión]")
                    section = MapSection::percussion;
                else if (header == "[rangos]")
                    section = MapSection::ranges;
                else
                {
                    addLineError (out, number, "sección desconocida ", line);
                    // Leaving the old section keeps the lines under an unknown header from being
                    // stored in the section before it.
                    section = MapSection::none;
                }
            }
            else
            {
                const auto colon = line.find (':');
                const auto equals = line.find ('=');
                // Inside a section, a colon before the first "=" marks a part line, as in "3
                // Viola: legato=C1". "antelacion = 10" has no colon and is read as a key line in
                // any section. A line with neither sign counts as a part line, so its error is the
                // missing colon.
                const bool partLine =
                    section != MapSection::none &&
                    (equals == std::string_view::npos || (colon != std::string_view::npos && colon < equals));
                if (!partLine)
                    readKeyLine (out, number, line);
                else if (colon == std::string_view::npos)
                    addLineError (out, number, "falta ':'");
                else
                {
                    const auto head = trimBlanks (line.substr (0, colon));
                    std::vector<NamePair> pairs;
                    // The pairs are split before any section reader sees them, so one piece
                    // without "=" rejects the line before an entry is stored.
                    if (!parseNamePairs (line.substr (colon + 1), pairs))
                        addLineError (out, number, "cada técnica va como nombre=nota");
                    else if (section == MapSection::keyswitches)
                        readKeyswitchLine (out, number, head, pairs, parts);
                    else if (section == MapSection::percussion)
                        readPercussionLine (out, number, head, pairs);
                    else
                        readRangeLine (out, number, head, pairs, parts);
                }
            }
        }

        // Checked after the line is handled, so a last line without a line end is still read. Text
        // that ends in '\n' gives one more empty line, which is skipped.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix (end + 1);
    }
    return out;
}

bool saveKeyswitchMapFile (CantabelProcessor& p, const juce::File& file)
{
    std::string text;
    {
        // The lock covers only building the text, so slow disk work does not hold up other users
        // of the project state.
        const StateLock::Scoped lock (p.stateLock);
        text = writeKeyswitchMap (p.bounce.bounceTechs, p.percussionMap, p.bounce.bounceLead, p.bounce.bounceDur,
                                  p.bounce.rangos);
    }
    return writeCrLfTextFile (file, text);
}

KeyswitchMapLoad loadKeyswitchMapFile (CantabelProcessor& p, const juce::File& file)
{
    if (!file.existsAsFile())
        return { trString ("No se encuentra el fichero."), false };
    if (file.getSize() > maxKeyswitchMapBytes)
        return { trString ("El fichero pasa de 1 MiB: no es un mapa de teclas."), false };
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return { trString ("No se puede leer el fichero."), false };
        // Asking for one byte more than the limit makes a file that has grown detectable: exactly
        // the limit passes, one byte above it is refused below.
        in.readIntoMemoryBlock (bytes, maxKeyswitchMapBytes + 1);
    }
    // A file that grew between the size check and the read.
    if ((int64_t) bytes.getSize() > maxKeyswitchMapBytes)
        return { trString ("El fichero pasa de 1 MiB: no es un mapa de teclas."), false };
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // Taken only after the disk work and held until the return, so the part count given to the
    // parser still fits when the entries are applied.
    const StateLock::Scoped lock (p.stateLock);
    auto& b = p.bounce;
    const auto read = readKeyswitchMap (text, (int) b.bounceTechs.size());

    juce::String suffix;
    // The status text gives the number of errors but quotes only the first one.
    if (!read.errors.empty())
        suffix << " " << (int) read.errors.size() << trString (" líneas no se entienden; la primera: ")
               << escapedText (read.errors.front());

    // Returns before the undo snapshot, so a file with nothing usable leaves no undo step. A valid
    // lead or length alone is enough to go on.
    if (read.keyswitches.empty() && read.percussion.empty() && read.ranges.empty() && read.antelacion < 0 &&
        read.duracion < 0)
        return { trString ("El fichero no trae keyswitches ni notas de percusión.") + suffix, false };

    // Has to come before the first change, so that undo returns to the values from before the
    // load.
    p.pushUndoSnapshot (trString ("cargar mapa de teclas"), false);
    // Entries are applied in file order, so a repeated pair ends with its last note, and
    // techniques not named keep theirs. The name list and a part's own list may differ in length,
    // hence the check against the latter.
    for (const auto& entry : read.keyswitches)
        if (entry.part >= 0 && entry.part < (int) b.bounceTechs.size() && entry.technique >= 0 &&
            entry.technique < (int) b.bounceTechs[(size_t) entry.part].size())
            b.bounceTechs[(size_t) entry.part][(size_t) entry.technique].note = entry.note;
    if (!read.percussion.empty())
    {
        // The changes are made on a copy and handed over as one map, so notes the file does not
        // name stay as they were.
        auto map = p.percussionMap;
        for (const auto& entry : read.percussion)
            if (entry.instrument >= 0 && entry.instrument < percussionInstrumentCount && entry.technique >= 0 &&
                entry.technique < percussionTechniqueCount)
                map.notes[(size_t) entry.instrument][(size_t) entry.technique] = entry.note;
        p.setPercussionMap (map);
    }
    // Gives every part a slot before indexing: slots already there keep their range and new ones
    // start without one.
    b.rangos.resize ((size_t) partCount, { -1, -1 });
    for (const auto& entry : read.ranges)
        if (entry.part >= 0 && entry.part < (int) b.rangos.size())
            b.rangos[(size_t) entry.part] = { entry.lowest, entry.highest };
    // -1 means the file did not set the value; the parser lets through only 1..240.
    if (read.antelacion > 0)
        b.bounceLead = read.antelacion;
    if (read.duracion > 0)
        b.bounceDur = read.duracion;

    juce::String message;
    // The counts are of entries read from the file, repeated ones included.
    message << trString ("Mapa cargado: ") << (int) read.keyswitches.size() << trString (" keyswitches y ")
            << (int) read.percussion.size();
    if (read.ranges.empty())
        message << trString (" notas de percusión.");
    else
        message << trString (" notas de percusión") << trString (" y ") << (int) read.ranges.size()
                << trString (" rangos.");
    // Reports a change even when some lines were rejected; the suffix then tells of them.
    return { message + suffix, true };
}
