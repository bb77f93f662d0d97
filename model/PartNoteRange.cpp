/*
 * Works out the playable range of a part and converts between note numbers and names. Parsing
 * strips blanks and lowers the case, then reads either a plain number or a stem, accidentals and a
 * signed octave, in that order. Any text that does not fit gives -1.
 */
#include "model/PartNoteRange.h"

#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"

std::pair<int32_t, int32_t> partNoteRange (int32_t part, std::pair<int32_t, int32_t> setting)
{
    // This range stands when partInfo knows no such part.
    std::pair<int32_t, int32_t> range{ 24, 103 };
    if (const auto* info = partInfo (part))
        range = { info->lowNote, info->highNote };
    // Each end is overridden on its own; a negative setting keeps the catalogue value.
    if (setting.first >= 0)
        range.first = setting.first;
    if (setting.second >= 0)
        range.second = setting.second;
    return range;
}

namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// The value of one to three ASCII digits; -1 for anything else.
int digitsValue (std::string_view s)
{
    if (s.empty() || s.size() > 3)
        return -1;
    int value = 0;
    for (char c : s)
    {
        if (!isDigit (c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct NoteStem
{
    std::string_view name;
    int semitone;
};

// Solfège first, so "do" is never read as the letter D.
constexpr NoteStem noteStems[] = { { "sol", 7 }, { "do", 0 },  { "re", 2 }, { "mi", 4 }, { "fa", 5 },
                                   { "la", 9 },  { "si", 11 }, { "c", 0 },  { "d", 2 },  { "e", 4 },
                                   { "f", 5 },   { "g", 7 },   { "a", 9 },  { "b", 11 } };
} // namespace

int parseNoteName (std::string_view text)
{
    std::string t;
    t.reserve (text.size());
    for (char c : text)
        if (c != ' ' && c != '\t')
            t += (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
    if (t.empty())
        return -1;

    if (isDigit (t[0]))
    {
        const int number = digitsValue (t);
        // The -1 of digitsValue for text such as "6x" is below 128 and passes straight through.
        return number < 128 ? number : -1;
    }

    std::string_view rest (t);
    int semitone = 0;
    bool named = false;
    // The first matching stem wins, so the order of noteStems matters.
    for (const auto& stem : noteStems)
        if (rest.substr (0, stem.name.size()) == stem.name)
        {
            semitone = stem.semitone;
            rest.remove_prefix (stem.name.size());
            named = true;
            break;
        }
    if (!named)
        return -1;
    // A "b" here is a flat, since the stem is already removed: "bb3" is B flat, 11 - 1 + 36 + 24 =
    // 70.
    while (!rest.empty() && (rest[0] == '#' || rest[0] == 'b'))
    {
        semitone += rest[0] == '#' ? 1 : -1;
        rest.remove_prefix (1);
    }

    int sign = 1;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))
    {
        sign = rest[0] == '-' ? -1 : 1;
        rest.remove_prefix (1);
    }
    // The octave is required; a bare "c" leaves nothing to read and gives -1.
    const int octave = digitsValue (rest);
    if (octave < 0)
        return -1;
    // Octave 3 holds middle C: "c3" is 0 + 36 + 24 = 60. The limits are "c-2" at 0 and "g8" at
    // 127.
    const int note = semitone + 12 * sign * octave + 24;
    return note >= 0 && note <= 127 ? note : -1;
}

int parseNoteText (const juce::String& text)
{
    // The local string owns the bytes that parseNoteName views, so it must live through the call.
    const auto utf8 = text.trim().toStdString();
    return parseNoteName (utf8);
}

juce::String noteNameText (int note)
{
    return juce::String::fromUTF8 (noteName (note).c_str());
}
