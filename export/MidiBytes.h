#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using ByteBuffer = std::vector<uint8_t>;

// Largest value a variable-length number of a MIDI file may hold.
constexpr uint32_t maxMidiVarLen = 0x0FFFFFFF;

void writeUInt16BE (ByteBuffer& out, uint32_t value);
void writeUInt32BE (ByteBuffer& out, uint32_t value);
// Seven bits a byte, most significant group first; one to five bytes.
void writeVarLen (ByteBuffer& out, uint32_t value);

// The same encoding written at out, which has room for five bytes; returns
// the end. Inline for the file writer's per-event loop.
inline uint8_t* putVarLen (uint8_t* out, uint32_t value)
{
    if (value < 0x80)
    {
        *out = (uint8_t) value;
        return out + 1;
    }
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = (uint8_t) (value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        *out++ = (uint8_t) (groups[--n] | 0x80);
    *out++ = groups[0];
    return out;
}
void appendBytes (ByteBuffer& out, const char* text, size_t count);
