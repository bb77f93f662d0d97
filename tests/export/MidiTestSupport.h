#pragma once

#include "export/MetaText.h"
#include "export/MidiBytes.h"
#include "model/Note.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace cantabel::test
{
inline Note note (int pitch, int start, int length, int velocity = 90, int part = 0)
{
    return Note{ pitch, start, length, velocity, part };
}

// A note with its articulation code, in the first violins unless told.
inline Note coded (int pitch, int start, int length, int code, int velocity = 90, int part = 11)
{
    auto n = note (pitch, start, length, velocity, part);
    n.articulation = (uint8_t) code;
    return n;
}

inline std::string hexOf (const ByteBuffer& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// "MTrk" chunks of a file, each as its event bytes.
inline std::vector<ByteBuffer> trackChunks (const ByteBuffer& file)
{
    std::vector<ByteBuffer> chunks;
    size_t at = 14;
    while (at + 8 <= file.size())
    {
        const uint32_t length = ((uint32_t) file[at + 4] << 24) | ((uint32_t) file[at + 5] << 16) |
                                ((uint32_t) file[at + 6] << 8) | file[at + 7];
        if (at + 8 + length > file.size())
            break;
        chunks.emplace_back (file.begin() + (long) at + 8, file.begin() + (long) (at + 8 + length));
        at += 8 + length;
    }
    return chunks;
}

// The name of a part track: its first event is FF 03 with a one-byte length.
inline std::string trackName (const ByteBuffer& chunk)
{
    if (chunk.size() < 4 || chunk[1] != 0xFF || chunk[2] != 0x03)
        return {};
    return std::string (chunk.begin() + 4, chunk.begin() + 4 + chunk[3]);
}

// A track name as a MIDI file holds it (toMetaText), in lower-case hex.
inline std::string latinHex (const std::string& utf8Name)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : toMetaText (utf8Name))
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline bool contains (const ByteBuffer& haystack, const ByteBuffer& needle)
{
    return std::search (haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
} // namespace cantabel::test
