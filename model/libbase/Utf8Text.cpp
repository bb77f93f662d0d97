/*
 * Turns bytes of unknown encoding into framework strings, with isStrictUtf8 deciding what may
 * pass. The callers differ in what they do with bytes that fail: textFromOutsideBytes reads the
 * whole text as Latin-1, readUtf8File refuses the file, and escapedText spells out the offending
 * bytes one by one. Lengths are explicit throughout, so the input needs no terminating zero.
 */
#include "model/libbase/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace
{
// The length of the valid UTF-8 sequence at the start, or 0.
size_t sequenceLength (const char* data, size_t length)
{
    // Reads the first byte unchecked, so length must be at least 1; the loop condition in
    // escapedText sees to that.
    const auto lead = (uint8_t) data[0];
    const size_t n = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
    // n <= length must be tested first, because isStrictUtf8 reads n bytes.
    return n != 0 && n <= length && isStrictUtf8 (data, n) ? n : 0;
}
} // namespace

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
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 AF
        // decodes to 0x2F, which is below 0x80.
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
        // i is below length here, so the subtraction cannot wrap. The lead byte counts too: with
        // two bytes left and extra at 2 the sequence is cut short.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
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
    // Latin-1 byte values are the code points themselves. The cast to uint8_t comes first so that
    // 0xE9 does not turn negative where char is signed.
    for (size_t i = 0; i < used; ++i)
        latin1 += (juce::juce_wchar) (uint8_t) data[i];
    return latin1;
}

bool readUtf8File (const juce::File& file, size_t maxBytes, juce::String& text)
{
    if (!file.existsAsFile() || file.getSize() > (int64_t) maxBytes)
        return false;
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return false;
        // One byte past the bound tells a file that grew since it was measured.
        in.readIntoMemoryBlock (bytes, (juce::int64) maxBytes + 1);
        if (in.getStatus().failed())
            return false;
    }
    auto* data = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();
    if (length > maxBytes)
        return false;
    if (length >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
    {
        data += 3;
        length -= 3;
    }
    if (std::memchr (data, 0, length) != nullptr || !isStrictUtf8 (data, length))
        return false;
    // text is assigned only here, so the caller's string is untouched after any false return.
    text = juce::String::fromUTF8 (data, (int) length);
    return true;
}

juce::String escapedText (const char* data, size_t length)
{
    std::string shown;
    shown.reserve (length);
    for (size_t i = 0; i < length;)
    {
        // A zero byte is valid UTF-8 but would end the framework's string early, so it is escaped
        // as \x00.
        const size_t n = data[i] != 0 ? sequenceLength (data + i, length - i) : 0;
        if (n > 0)
        {
            shown.append (data + i, n);
            i += n;
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        // Only one byte is consumed, and the next one is judged afresh: a trailing E2 82 comes out
        // as \xE2\x82.
        const auto b = (uint8_t) data[i++];
        shown += "\\x";
        shown += digits[b >> 4];
        shown += digits[b & 15];
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}
