/*
 * Converts raw bytes to Base64 text and back. Writing hands the bytes to JUCE. Reading works on
 * groups of four characters, maps each through sextet to 6 bits, joins them into 24 bits and cuts
 * out up to three bytes.
 */
#include "model/Base64Block.h"

#include <cstring>

namespace
{
int sextet (unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

juce::String base64Text (const void* data, size_t size)
{
    if (size == 0)
        return {};
    return juce::Base64::toBase64 (data, size);
}

bool decodeBase64 (const juce::String& text, std::string& out)
{
    // The raw pointer belongs to text, so it stays valid while this function runs. Empty text
    // passes the length check and yields true with out emptied.
    const char* s = text.toRawUTF8();
    const size_t n = std::strlen (s);
    if (n % 4 != 0)
        return false;

    // Bytes gather in a local string and move to out only at the end, which is how a failure
    // halfway leaves out untouched.
    std::string bytes;
    bytes.reserve (n / 4 * 3);
    for (size_t i = 0; i < n; i += 4)
    {
        const bool last = i + 4 == n;
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k)
        {
            const auto c = (unsigned char) s[i + (size_t) k];
            // An "=" anywhere else falls through to sextet, which returns -1 for it and so rejects
            // the text.
            if (c == '=' && last && k >= 2)
            {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false; // data after padding
            v[k] = sextet (c);
            if (v[k] < 0)
                return false;
        }
        // For "TWE=" the values 19, 22, 4 and 0 join to 0x4D6100; one padding mark drops the last
        // byte and leaves "Ma".
        const uint32_t group =
            ((uint32_t) v[0] << 18) | ((uint32_t) v[1] << 12) | ((uint32_t) v[2] << 6) | (uint32_t) v[3];
        bytes.push_back ((char) ((group >> 16) & 0xFF));
        if (padding < 2)
            bytes.push_back ((char) ((group >> 8) & 0xFF));
        if (padding < 1)
            bytes.push_back ((char) (group & 0xFF));
    }
    out = std::move (bytes);
    return true;
}
