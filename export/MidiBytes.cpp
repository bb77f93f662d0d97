/*
 * Appends numbers and raw characters to a byte buffer, fixed-width numbers with the high byte
 * first.
 */
#include "export/MidiBytes.h"

void writeUInt16BE (ByteBuffer& out, uint32_t value)
{
    out.push_back ((uint8_t) (value >> 8));
    out.push_back ((uint8_t) value);
}

void writeUInt32BE (ByteBuffer& out, uint32_t value)
{
    out.push_back ((uint8_t) (value >> 24));
    out.push_back ((uint8_t) (value >> 16));
    out.push_back ((uint8_t) (value >> 8));
    out.push_back ((uint8_t) value);
}

void writeVarLen (ByteBuffer& out, uint32_t value)
{
    // Five groups of seven bits hold any 32-bit value; 200 needs two bytes, 0x81 0x48.
    uint8_t bytes[5];
    out.insert (out.end(), bytes, putVarLen (bytes, value));
}

void appendBytes (ByteBuffer& out, const char* text, size_t count)
{
    out.insert (out.end(), text, text + count);
}
