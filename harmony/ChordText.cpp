/*
 * Writes chords as text and reads them back, including the finer fields of a chord in an optional
 * second piece. The writer adds that piece only when one of those fields differs from its default,
 * so plain chords keep the short form. The reader goes through the pieces in order and applies an
 * extension to the chord directly before it, which makes the order of the pieces part of the
 * format.
 */
#include "harmony/ChordText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Reads as atoi does (blanks, sign, digits; 0 without digits) but saturates.
int32_t readInt (const std::string& s)
{
    size_t k = 0;
    // The cast is needed because isspace and isdigit are undefined for negative char values.
    while (k < s.size() && std::isspace ((unsigned char) s[k]))
        ++k;
    bool negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-'))
        negative = s[k++] == '-';
    int64_t v = 0;
    // One above the largest 32-bit value, so that the smallest can still be reached after the sign
    // is applied.
    constexpr int64_t limit = (int64_t) std::numeric_limits<int32_t>::max() + 1;
    for (; k < s.size() && std::isdigit ((unsigned char) s[k]); ++k)
        v = std::min (limit, v * 10 + (s[k] - '0'));
    v = negative ? -v : v;
    return (int32_t) std::clamp (v, (int64_t) std::numeric_limits<int32_t>::min(),
                                 (int64_t) std::numeric_limits<int32_t>::max());
}

// Keeps empty parts and returns at least one: "1,,2" gives three. The field counts tested by the
// reader rely on this.
std::vector<std::string> split (const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;)
    {
        const auto at = s.find (sep, from);
        out.push_back (s.substr (from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

// Compares with a default chord rather than fixed numbers, so it follows the defaults in Chord. A
// new field stored in the extension must be added here as well, or it is lost when it alone
// differs.
bool hasExtension (const Chord& c)
{
    const Chord d;
    return c.thirdInBass != d.thirdInBass || c.applied != d.applied || c.fifthInterval != d.fifthInterval ||
           c.seventhInterval != d.seventhInterval || c.bass != d.bass || c.augmentedSixth != d.augmentedSixth;
}
} // namespace

std::string chordListText (const ChordList& chords)
{
    std::string out;
    for (size_t j = 0; j < chords.size(); ++j)
    {
        const auto& c = chords[j];
        if (j > 0)
            out += ';';
        // Held to the same range as in the reader, which also keeps a negative kind out of the
        // shift.
        const int32_t kind = std::clamp (c.kind, 0, 5);
        const int32_t flags =
            (c.minor ? 1 : 0) | (c.seventh ? 2 : 0) | (c.dominant ? 4 : 0) | (c.planned ? 8 : 0) | (kind << 4);
        out += std::to_string (c.start) + "," + std::to_string (c.length) + "," + std::to_string (c.root) + "," +
               std::to_string (flags) + "," + std::to_string (c.pedal);
        if (hasExtension (c))
        {
            const int32_t more = (c.thirdInBass ? 1 : 0) | (c.applied ? 2 : 0);
            // A chord with its third in the bass, bass 4 and defaults otherwise gives
            // ";x1:7:-1:4:0".
            out += ";x" + std::to_string (more) + ":" + std::to_string (c.fifthInterval) + ":" +
                   std::to_string (c.seventhInterval) + ":" + std::to_string (c.bass) + ":" +
                   std::to_string (c.augmentedSixth);
        }
    }
    return out;
}

ChordList parseChordList (const std::string& text)
{
    ChordList chords;
    if (text.empty())
        return chords;
    // True only right after a chord was added. Without it, the extension of a skipped chord would
    // change an earlier one, or back() would be called on an empty list.
    bool lastKept = false;
    for (const auto& piece : split (text, ';'))
    {
        if (!piece.empty() && piece[0] == 'x')
        {
            const auto f = split (piece.substr (1), ':');
            if (lastKept && f.size() == 5)
            {
                auto& c = chords.back();
                const int32_t more = readInt (f[0]);
                c.thirdInBass = (more & 1) != 0;
                c.applied = (more & 2) != 0;
                c.fifthInterval = std::clamp (readInt (f[1]), 1, 11);
                c.seventhInterval = std::clamp (readInt (f[2]), -1, 11);
                c.bass = std::clamp (readInt (f[3]), -1, 11);
                c.augmentedSixth = std::clamp (readInt (f[4]), 0, 3);
            }
            // Only one extension per chord counts; a second one in a row is ignored.
            lastKept = false;
            continue;
        }
        lastKept = false;
        const auto f = split (piece, ',');
        if (f.size() != 5)
            continue;
        Chord c = initChord();
        // Start comes before length, because the limit on the length depends on it.
        c.start = std::max (0, readInt (f[0]));
        c.length = readInt (f[1]);
        if (c.length <= 0)
            continue;
        // start + length must stay a valid tick.
        c.length = std::min (c.length, std::numeric_limits<int32_t>::max() - c.start);
        // A start at the largest tick leaves no room, so the length became 0 and the chord is
        // dropped.
        if (c.length <= 0)
            continue;
        // The remainder can be negative in C++: -1 stays -1 and becomes 11 after adding 12.
        c.root = ((readInt (f[2]) % 12) + 12) % 12;
        const int32_t flags = readInt (f[3]);
        c.minor = (flags & 1) != 0;
        c.seventh = (flags & 2) != 0;
        c.dominant = (flags & 4) != 0;
        c.planned = (flags & 8) != 0;
        // Negative flags shift to a negative kind and end at 0; 99 shifts to 6 and ends at 5.
        c.kind = std::clamp (flags >> 4, 0, 5);
        c.pedal = std::clamp (readInt (f[4]), -1, 11);
        chords.push_back (c);
        lastKept = true;
    }
    return chords;
}
