/*
 * Matches technique names to list indexes and builds each part's technique list and keyswitch
 * text. A free name is first reduced to a bare lower-case form, then tested against keyword groups
 * in a fixed order, so the first group that fits decides. The timpani has its own names and
 * keywords, and techniqueIndexForName picks between the two sets by part. Fresh lists carry note
 * -1, which techniqueKeysText leaves out; percussion parts take their notes from the map instead
 * of the lists.
 */
#include "model/TechniqueKeys.h"

#include "model/libbase/PartCatalogue.h"

#include <initializer_list>

namespace
{
// articulationIndexForName returns positions in this table as plain numbers, so a new order here
// needs the same change there.
constexpr const char* exportTechniqueNames[exportTechniqueCount] = {
    "Legato", "Long", "Pizzicato", "Staccato", "Con Sordino", "Tremolo", "Trill Major 2nd", "Trill Minor 2nd",
};

// Blanks, "-", "." and "_" dropped, A to Z lower-cased; other bytes,
// UTF-8 sequences included, kept as they are.
std::string normalizedTechniqueName (const std::string& name)
{
    std::string out;
    out.reserve (name.size());
    for (const char c : name)
    {
        if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == '_')
            continue;
        out += (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
    }
    return out;
}

bool beginsWithAny (const std::string& s, std::initializer_list<const char*> keywords)
{
    // rfind from position 0 can match only at the very start, so a keyword further inside the name
    // does not count.
    for (const char* k : keywords)
        if (s.rfind (k, 0) == 0)
            return true;
    return false;
}

bool containsAny (const std::string& s, std::initializer_list<const char*> keywords)
{
    for (const char* k : keywords)
        if (s.find (k) != std::string::npos)
            return true;
    return false;
}

int timpaniTechniqueForName (const std::string& name)
{
    const auto n = normalizedTechniqueName (name);
    // Full names go first, so a keyword prefix cannot claim one of them. Both sides are
    // normalized, since the table's names may hold blanks and capitals.
    for (int t = 0; t < percussionTechniqueCount; ++t)
        if (n == normalizedTechniqueName (percussionTechniqueName (t)))
            return t;
    if (beginsWithAny (n, { "redoble", "roll", "trem", "long", "legato", "largo", "sus" }))
        return 4;
    if (beginsWithAny (n, { "mut", "damp", "apag", "consord", "sord", "golpemut" }))
        return 2;
    if (beginsWithAny (n, { "rim", "edge", "borde", "golpeenelborde" }))
        return 3;
    if (beginsWithAny (n, { "fuerte", "golpefuerte", "acc", "marc", "hard", "fort" }))
        return 1;
    // Has to stay the last group: "golpe" also begins "golpemut", "golpefuerte" and
    // "golpeenelborde". "Golpe mute" gives 2 only because its longer keyword is tried earlier.
    if (beginsWithAny (n, { "golpe", "hit", "directo", "stacc", "short", "norm" }))
        return 0;
    return -1;
}

void appendKey (std::string& text, const char* name, int note)
{
    text += name;
    text += '=';
    text += noteName (note);
    text += ' ';
}
} // namespace

const char* techniqueName (int index)
{
    return index >= 0 && index < exportTechniqueCount ? exportTechniqueNames[index] : "Long";
}

std::vector<TechniqueKey> defaultTechniqueKeys (int part)
{
    std::vector<TechniqueKey> keys;
    if (part == timpaniPart)
        for (int t = 0; t < percussionTechniqueCount; ++t)
            keys.push_back ({ percussionTechniqueName (t), -1 });
    else
        for (int i = 0; i < exportTechniqueCount; ++i)
            keys.push_back ({ techniqueName (i), -1 });
    return keys;
}

std::vector<std::vector<TechniqueKey>> defaultTechniqueKeyLists (int count)
{
    std::vector<std::vector<TechniqueKey>> lists;
    for (int i = 0; i < count; ++i)
        lists.push_back (defaultTechniqueKeys (i));
    return lists;
}

int articulationIndexForName (const std::string& name)
{
    const auto n = normalizedTechniqueName (name);
    if (beginsWithAny (n, { "legato", "portamento", "slur" }))
        return 0;
    if (beginsWithAny (n, { "pizz" }))
        return 2;
    if (beginsWithAny (n, { "stacc", "spicc", "marcato", "short" }))
        return 3;
    if (beginsWithAny (n, { "consord", "sord", "mute" }))
        return 4;
    if (beginsWithAny (n, { "trem", "flutter", "frull" }))
        return 5;
    // A trill counts as major unless a minor-second word stands anywhere in the name: "Trill Minor
    // 2nd" becomes "trillminor2nd" and gives 7, a bare "Trill" gives 6.
    if (beginsWithAny (n, { "trill", "trin" }))
        return containsAny (n, { "minor", "menor", "half", "semi", "min2", "2m" }) ? 7 : 6;
    if (beginsWithAny (n, { "long", "largo", "sustain", "sus", "normal", "vibrato", "arco" }))
        return 1;
    return -1;
}

int techniqueIndexForName (int part, const std::string& name)
{
    // The two results index different lists, so an index means something only together with its
    // part: the keyword "legato" gives 0 for a violin but 4 for the timpani.
    return part == timpaniPart ? timpaniTechniqueForName (name) : articulationIndexForName (name);
}

std::string techniqueKeysText (const PercussionMap& map, const std::vector<std::vector<TechniqueKey>>& lists, int part)
{
    std::string text;
    if (isPercussionPart (part))
    {
        // Map rows count from the first percussion part: part 26 reads row 2. The lists are not
        // consulted on this path, so they may be shorter or empty.
        const int row = part - firstPercussionPart;
        for (int t = 0; t < percussionTechniqueCount; ++t)
            appendKey (text, percussionTechniqueName (t), percussionNote (map, row, t));
        return text;
    }
    if (part < 0 || part >= (int) lists.size())
        return text;
    for (const auto& key : lists[(size_t) part])
        if (key.note >= 0)
            appendKey (text, key.name.c_str(), key.note);
    return text;
}

std::string noteName (int note)
{
    static constexpr const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0 || note > 127)
        return {};
    // For 60, 60 % 12 = 0 picks "C" and 60 / 12 - 2 = 3 gives the octave. The range runs from
    // "C-2" at 0 to "G8" at 127.
    return std::string (names[note % 12]) + std::to_string (note / 12 - 2);
}

std::string pitchClassNameEs (int n)
{
    static constexpr const char* names[12] = { "Do",  "Do#", "Re",  "Mib", "Mi",  "Fa",
                                               "Fa#", "Sol", "Lab", "La",  "Sib", "Si" };
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // modulo: -1 becomes 11, "Si".
    return names[((n % 12) + 12) % 12];
}
