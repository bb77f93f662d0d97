/*
 * Decodes UTF-8 one code point at a time and maps each to a single byte, a short spelling or
 * nothing.
 */
#include "export/MetaText.h"

#include <cstdint>

namespace
{
void appendCodePoint (std::string& out, uint32_t c)
{
    // 128..159 are control codes in Unicode but mostly typographic marks in Windows text, so they
    // must not be copied and end as "?".
    if (c <= 127 || (c >= 160 && c <= 255))
    {
        out.push_back ((char) (uint8_t) c);
        return;
    }
    switch (c)
    {
    case 0x2013:
        out.push_back ((char) 0x96);
        return;
    case 0x2014:
        out.push_back ((char) 0x97);
        return;
    case 0x2018:
        out.push_back ((char) 0x91);
        return;
    case 0x2019:
        out.push_back ((char) 0x92);
        return;
    case 0x201C:
        out.push_back ((char) 0x93);
        return;
    case 0x201D:
        out.push_back ((char) 0x94);
        return;
    case 0x2022:
        out.push_back ((char) 0x95);
        return;
    case 0x2026:
        out.push_back ((char) 0x85);
        return;
    case 0x20AC:
        out.push_back ((char) 0x80);
        return;
    case 0x2192:
        out += "->";
        return;
    case 0x0394:
    case 0x2206:
        out += "maj";
        return;
    case 0x266D:
        out += "b";
        return;
    case 0x266F:
        out += "#";
        return;
    case 0x266E:
        // The natural sign is dropped without a replacement.
        return;
    default:
        out.push_back ('?');
        return;
    }
}
} // namespace

std::string toMetaText (const std::string& utf8)
{
    std::string out;
    out.reserve (utf8.size());
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size)
    {
        const auto lead = (uint8_t) utf8[i];
        int extra = 0;
        uint32_t c = lead;
        if (lead >= 0xF0)
        {
            extra = 3;
            c = lead & 0x07;
        }
        else if (lead >= 0xE0)
        {
            extra = 2;
            c = lead & 0x0F;
        }
        else if (lead >= 0xC0)
        {
            extra = 1;
            c = lead & 0x1F;
        }
        else if (lead >= 0x80)
        {
            // A continuation byte without a lead byte costs one "?" and decoding resumes at the
            // next byte.
            out.push_back ('?');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text gives one "?" and stops, which keeps the loop
        // below from reading past the end.
        if (extra > 0 && i + (size_t) extra >= size)
        {
            out.push_back ('?');
            break;
        }
        // Each further byte adds six bits: 0xC3 0xB1 gives 3, then 3 * 64 + 49 = 241, written as
        // the byte 0xF1.
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | ((uint8_t) utf8[i + (size_t) k] & 0x3F);
        appendCodePoint (out, c);
        i += (size_t) extra + 1;
    }
    return out;
}
