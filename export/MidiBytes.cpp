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
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = (uint8_t) (value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back ((uint8_t) (groups[--n] | 0x80));
    out.push_back (groups[0]);
}

void appendBytes (ByteBuffer& out, const char* text, size_t count)
{
    out.insert (out.end(), text, text + count);
}
