/*
 * Turns foreign bytes into a juce::String: the part before the first zero byte is decoded as UTF-8
 * if it passes the strict check, else character by character.
 */
#include "model/Utf8Text.h"

#include <cstdint>

bool isStrictUtf8 (const char* data, size_t length)
{
    const auto* s = reinterpret_cast<const uint8_t*> (data);
    for (size_t i = 0; i < length;)
    {
        const uint8_t lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        // The smallest code point that needs this sequence length. The bytes C0 80 decode to 0,
        // below 0x80, and are refused as overlong.
        uint32_t lowest = 0;
        uint32_t c = 0;
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            lowest = 0x80;
            c = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            lowest = 0x800;
            c = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            lowest = 0x10000;
            c = lead & 0x07;
        }
        else
            return false;
        // The lead byte is part of length - i, so more than extra bytes must be left; this keeps
        // s[i + k] inside the data.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

juce::String textFromOutsideBytes (const char* data, size_t length)
{
    size_t used = 0;
    while (used < length && data[used] != 0)
        ++used;
    if (isStrictUtf8 (data, used))
        return juce::String::fromUTF8 (data, (int) used);
    juce::String latin1;
    // A Latin-1 character takes at most two bytes in UTF-8.
    latin1.preallocateBytes (used * 2);
    for (size_t i = 0; i < used; ++i)
        latin1 += (juce::juce_wchar) (uint8_t) data[i];
    return latin1;
}
