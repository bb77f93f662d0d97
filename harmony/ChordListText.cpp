/*
 * Writes a chord list as compact text and reads it back. The reader walks the string once, cutting
 * it at semicolons, and hands each range to a piece parser that cuts it at commas without copying.
 * A piece adds a chord only once its five fields are complete and its length is positive, so
 * damaged text costs single chords rather than the list.
 */
#include "harmony/ChordListText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// Sign and digits after leading blanks, as atoi reads them, but held to
// the 32-bit range instead of overflowing.
int32_t leadingInteger (const std::string& s, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < end && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t v = 0;
    // The cap is one above the largest 32-bit value, so the smallest one, -2147483648, still
    // survives the change of sign. It also keeps v * 10 far from overflowing on long digit runs.
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<int64_t> (v * 10 + (s[i] - '0'), (int64_t) std::numeric_limits<int32_t>::max() + 1);
    if (negative)
        v = -v;
    return (int32_t) std::clamp<int64_t> (v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

void parsePiece (const std::string& text, size_t begin, size_t end, ChordList& out)
{
    int32_t fields[5]{};
    int count = 0;
    size_t fieldStart = begin;
    // Runs to end itself, as no comma closes the last field.
    for (size_t i = begin; i <= end; ++i)
    {
        if (i < end && text[i] != ',')
            continue;
        // A sixth field rejects the whole piece and keeps the write below inside the array.
        if (count == 5)
            return;
        fields[count++] = leadingInteger (text, fieldStart, i);
        fieldStart = i + 1;
    }
    if (count != 5)
        return;

    Chord c = initChord();
    c.start = std::max (0, fields[0]);
    c.length = fields[1];
    c.root = ((fields[2] % 12) + 12) % 12;
    // For example 37 is 32 + 4 + 1: kind 2, dominant and minor.
    const int32_t flags = fields[3];
    c.minor = (flags & 1) != 0;
    c.seventh = (flags & 2) != 0;
    c.dominant = (flags & 4) != 0;
    c.planned = (flags & 8) != 0;
    c.kind = flags >> 4;
    c.pedal = std::clamp (fields[4], -1, 11);
    if (c.length > 0)
        out.push_back (c);
}
} // namespace

std::string chordListText (const ChordList& chords)
{
    std::string text;
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const auto& c = chords[i];
        // The kind is shifted as unsigned so that a negative one keeps its bits.
        const int32_t flags = (c.minor ? 1 : 0) | (c.seventh ? 2 : 0) | (c.dominant ? 4 : 0) | (c.planned ? 8 : 0) |
                              (int32_t) ((uint32_t) c.kind << 4);
        if (i > 0)
            text += ';';
        text += std::to_string (c.start) + ',' + std::to_string (c.length) + ',' + std::to_string (c.root) + ',' +
                std::to_string (flags) + ',' + std::to_string (c.pedal);
    }
    return text;
}

ChordList parseChordList (const std::string& text)
{
    ChordList chords;
    if (text.empty())
        return chords;
    size_t pieceStart = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != ';')
            continue;
        parsePiece (text, pieceStart, i, chords);
        pieceStart = i + 1;
    }
    return chords;
}
