/*
 * Turns percussion techniques into MIDI notes and back, picks the note the sampler plays for them,
 * and stores such a map as text. A map entry is resolved through percussionNote, and
 * percussionTechniqueOf searches those resolved notes, so both directions share one fallback. The
 * sound lookups and remapPercussionNotes go from note to technique first and then into a second
 * table. Text read from outside is matched by name, collected in a separate map and repaired
 * before the caller's map is assigned. The constant tables use the same row and column order as
 * the name lists.
 */
#include "model/PercussionMap.h"

#include "model/libbase/PartCatalogue.h"
#include "model/libbase/StoredValues.h"

#include <limits>

namespace
{
using Table = int[percussionInstrumentCount][percussionTechniqueCount];

// Notes within a row are all different, so each technique can be found again from its note. Rows
// do overlap (38 is in the first two), so a note means nothing without its row.
constexpr Table defaultNotes = {
    { 36, 38, 41, 45, 48 }, { 38, 41, 45, 48, 51 }, { 41, 45, 48, 51, 54 }, { 45, 48, 51, 54, 57 },
    { 42, 46, 44, 37, 49 }, { 49, 52, 46, 54, 56 }, { 57, 60, 51, 58, 62 }, { 51, 54, 49, 56, 59 },
    { 60, 63, 55, 64, 67 }, { 63, 66, 58, 67, 70 }, { 54, 58, 55, 56, 57 }, { 65, 70, 60, 68, 73 },
};

// Notes repeat within a row here (36 three times in the first), so a sound note cannot be traced
// back to a technique. It is also the fallback when another sound table has no valid entry.
constexpr Table soundNotes = {
    { 36, 37, 36, 36, 37 }, { 40, 38, 40, 38, 39 }, { 50, 51, 49, 51, 50 }, { 50, 51, 49, 51, 50 },
    { 62, 63, 64, 65, 53 }, { 52, 52, 53, 53, 54 }, { 45, 45, 45, 44, 41 }, { 59, 60, 59, 60, 43 },
    { 45, 45, 45, 59, 42 }, { 45, 45, 45, 45, 41 }, { 57, 57, 55, 56, 58 }, { 67, 68, 69, 69, 68 },
};

// The General MIDI drum keys nearest each instrument and stroke; the tam-tam
// has none of its own and sounds as the Chinese cymbal.
constexpr Table generalMidiNotes = {
    { 36, 36, 35, 35, 36 }, { 38, 40, 38, 37, 38 }, { 48, 48, 47, 48, 48 }, { 45, 45, 43, 45, 45 },
    { 42, 42, 44, 42, 42 }, { 46, 46, 44, 46, 46 }, { 49, 57, 49, 49, 49 }, { 51, 53, 51, 59, 51 },
    { 57, 57, 55, 52, 57 }, { 55, 57, 55, 55, 55 }, { 81, 81, 80, 80, 81 }, { 52, 52, 52, 52, 52 },
};

// These spellings are keys in the stored text, matched exactly when read: changing one makes maps
// saved earlier fail to parse. None may contain a comma, slash or equals sign, which separate the
// fields.
constexpr const char* instrumentNames[percussionInstrumentCount] = {
    "Bass Drum", "Snare", "Tom1",    "Tom2",   "hi-hat cerrado", "hi-hat abierto",
    "Crash",     "Ride",  "Cymbals", "Piatti", "Triangle",       "Tam Tam",
};

constexpr const char* techniqueNames[percussionTechniqueCount] = {
    "Golpe directo", "Golpe fuerte", "Golpe muteado", "Golpe en el borde", "Redoble",
};

PercussionMap mapFromTable (const Table& table)
{
    PercussionMap map;
    for (int row = 0; row < percussionInstrumentCount; ++row)
        for (int t = 0; t < percussionTechniqueCount; ++t)
            map.notes[(size_t) row][(size_t) t] = table[row][t];
    return map;
}

bool validRow (int row)
{
    return row >= 0 && row < percussionInstrumentCount;
}

bool validTechnique (int technique)
{
    return technique >= 0 && technique < percussionTechniqueCount;
}

bool isMidiNote (int value)
{
    return value >= 0 && value <= 127;
}

// The comparison is exact, case included; -1 when no name matches.
int indexOfName (const juce::String& name, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (name == juce::String::fromUTF8 (names[i]))
            return i;
    return -1;
}

// A sign and decimal digits only; values beyond 32 bits saturate, so that
// the repair treats them as out of range rather than wrapping into range.
bool parseInteger (const juce::String& text, int& value)
{
    auto s = text.toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // Empty text and a lone sign hold no digits and are refused.
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i)
    {
        if (s[i] < '0' || s[i] > '9')
            return false;
        // Once past the 32-bit maximum the value stops growing, so it cannot overflow 64 bits,
        // while the loop still checks the remaining characters. "99999999999" ends as 2147483647.
        if (v <= (int64_t) std::numeric_limits<int32_t>::max())
            v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    value = (int) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v);
    return true;
}
} // namespace

PercussionMap defaultPercussionMap()
{
    return mapFromTable (defaultNotes);
}

PercussionMap percussionSoundTable()
{
    return mapFromTable (soundNotes);
}

PercussionMap generalMidiSoundTable()
{
    return mapFromTable (generalMidiNotes);
}

const char* percussionInstrumentName (int row)
{
    return validRow (row) ? instrumentNames[row] : "Percusion";
}

const char* percussionTechniqueName (int technique)
{
    return validTechnique (technique) ? techniqueNames[technique] : "Percusion";
}

int percussionNote (const PercussionMap& map, int row, int technique)
{
    if (!validRow (row) || !validTechnique (technique))
        return 36;
    const auto& notes = map.notes[(size_t) row];
    // An unset technique shares technique 0's note: in row 4 with only technique 0 set, to 50,
    // technique 3 gives 50. With the row wholly unset it gives 42, from the default map.
    if (notes[(size_t) technique] != -1)
        return notes[(size_t) technique];
    if (notes[0] != -1)
        return notes[0];
    return defaultNotes[row][0];
}

int percussionTechniqueOf (const PercussionMap& map, int row, int note)
{
    if (!validRow (row))
        return -1;
    // The ascending search matters because unset techniques resolve to technique 0's note: that
    // note is reported as technique 0, not as one of the unset ones.
    for (int t = 0; t < percussionTechniqueCount; ++t)
        if (percussionNote (map, row, t) == note)
            return t;
    return -1;
}

int percussionSoundNote (const PercussionMap& map, int part, int note)
{
    if (!isPercussionPart (part))
        return note;
    const int row = part - firstPercussionPart;
    // A note that belongs to no technique sounds as technique 0. With the default map, row 4 turns
    // note 46 into technique 1 and so into 63, while an unmapped 100 becomes 62.
    const int technique = juce::jmax (0, percussionTechniqueOf (map, row, note));
    return soundNotes[row][technique];
}

int percussionSoundNote (const PercussionMap& map, int part, int note, const PercussionMap& sounds)
{
    if (!isPercussionPart (part))
        return note;
    const int row = part - firstPercussionPart;
    const int technique = juce::jmax (0, percussionTechniqueOf (map, row, note));
    // The entry is read directly, without percussionNote's fallback: an unset or out-of-range one
    // takes the built-in sound of the same technique.
    const int sound = sounds.notes[(size_t) row][(size_t) technique];
    return isMidiNote (sound) ? sound : soundNotes[row][technique];
}

bool percussionMapInRange (const PercussionMap& map)
{
    for (const auto& row : map.notes)
        for (const auto value : row)
            if (value != -1 && !isMidiNote (value))
                return false;
    return true;
}

PercussionMap repairPercussionMap (const PercussionMap& map)
{
    PercussionMap repaired;
    for (int row = 0; row < percussionInstrumentCount; ++row)
    {
        // Started afresh for each row, since only techniques of one instrument must differ; two
        // instruments may share a note.
        std::array<bool, 128> used{};
        for (int t = 0; t < percussionTechniqueCount; ++t)
        {
            int note = map.notes[(size_t) row][(size_t) t];
            // Unset entries stay unset and reserve no note.
            if (note == -1)
            {
                repaired.notes[(size_t) row][(size_t) t] = -1;
                continue;
            }
            if (!isMidiNote (note))
                note = defaultNotes[row][t];
            // At most four notes are taken before this one, so a free one is always found. Row 0
            // holding 36, 36, 37, -1, 200 becomes 36, 37, 38, -1, 48: the last takes its default.
            for (int step = 0; step < 128 && used[(size_t) note]; ++step)
                note = (note + 1) % 128;
            used[(size_t) note] = true;
            repaired.notes[(size_t) row][(size_t) t] = note;
        }
    }
    return repaired;
}

void remapPercussionNotes (std::vector<NoteList>& parts, const PercussionMap& oldMap, const PercussionMap& newMap)
{
    for (int row = 0; row < percussionInstrumentCount; ++row)
    {
        const auto part = (size_t) (firstPercussionPart + row);
        // Part lists may end before the percussion parts do; the remaining rows then have nothing
        // to move.
        if (part >= parts.size())
            break;
        for (auto& note : parts[part])
        {
            // Each note is looked up once by its old pitch, so a map that swaps two notes
            // exchanges them without moving any note twice. A pitch that matches no technique is
            // kept.
            const int technique = percussionTechniqueOf (oldMap, row, note.pitch);
            if (technique >= 0)
                note.pitch = percussionNote (newMap, row, technique);
        }
    }
}

std::string percussionMapText (const PercussionMap& map)
{
    std::string text;
    for (int row = 0; row < percussionInstrumentCount; ++row)
        for (int t = 0; t < percussionTechniqueCount; ++t)
        {
            if (!text.empty())
                text += ',';
            text += instrumentNames[row];
            text += '/';
            text += techniqueNames[t];
            text += '=';
            // The raw entry is written, -1 included, so an unset technique is still unset after
            // reading back.
            text += std::to_string (map.notes[(size_t) row][(size_t) t]);
        }
    return text;
}

bool parsePercussionMapText (const juce::String& text, PercussionMap& out)
{
    const auto tokens = storedPieces (text, ",", "'");
    if (tokens.size() != percussionInstrumentCount * percussionTechniqueCount)
        return false;

    // An entry named twice leaves the one it displaced at its default.
    PercussionMap parsed = defaultPercussionMap();
    // Entries go into the local map, so a bad one late in the text leaves the caller's map
    // untouched.
    for (const auto& token : tokens)
    {
        const int equals = token.indexOfChar ('=');
        if (equals < 0)
            return false;
        const auto key = token.substring (0, equals);
        const int slash = key.indexOfChar ('/');
        if (slash < 0)
            return false;
        const int row = indexOfName (key.substring (0, slash).trim(), instrumentNames, percussionInstrumentCount);
        const int t = indexOfName (key.substring (slash + 1).trim(), techniqueNames, percussionTechniqueCount);
        int value = 0;
        if (row < 0 || t < 0 || !parseInteger (token.substring (equals + 1).trim(), value))
            return false;
        parsed.notes[(size_t) row][(size_t) t] = value;
    }
    // Repairing after the last entry settles clashes in technique order, whatever order the text
    // listed them in.
    out = repairPercussionMap (parsed);
    return true;
}
