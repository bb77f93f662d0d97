#include "model/libbase/StoredValues.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
template <typename CharPointer> CharPointer skipBlanks (CharPointer p)
{
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    return p;
}
} // namespace

int32_t intFromStoredText (const juce::String& text)
{
    auto p = skipBlanks (text.getCharPointer());
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    constexpr int64_t limit = (int64_t) std::numeric_limits<int32_t>::max() + 1;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        v = std::min<int64_t> (v * 10 + (int64_t) (p.getAndAdvance() - '0'), limit);
    }
    if (negative)
        v = -v;
    return (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                            v);
}

uint64_t unsignedFromStoredText (const juce::String& text)
{
    auto p = skipBlanks (text.getCharPointer());
    if (*p == '+')
        ++p;
    constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        const auto digit = (uint64_t) (p.getAndAdvance() - '0');
        v = v > (top - digit) / 10 ? top : v * 10 + digit;
    }
    return v;
}

std::optional<double> doubleFromStoredText (const juce::String& text)
{
    // The framework gathers an exponent's digits in an int that overflows
    // past ten of them; any exponent of more than four digits lies outside
    // a double's range either way.
    const char* s = text.toRawUTF8();
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    if (*s == '-' || *s == '+')
        ++s;
    while ((*s >= '0' && *s <= '9') || *s == '.')
        ++s;
    if (*s == 'e' || *s == 'E')
    {
        ++s;
        const bool negative = *s == '-';
        if (*s == '-' || *s == '+')
            ++s;
        while (*s == '0')
            ++s;
        int digits = 0;
        while (s[digits] >= '0' && s[digits] <= '9')
            ++digits;
        if (digits > 4)
            return negative ? std::optional<double> (0.0) : std::nullopt;
    }
    const double v = text.getDoubleValue();
    if (!std::isfinite (v))
        return std::nullopt;
    return v;
}

bool boolFromStoredText (const juce::String& text)
{
    const auto t = text.trim();
    return intFromStoredText (t) != 0 || t.equalsIgnoreCase ("true") || t.equalsIgnoreCase ("yes");
}

bool hasStored (const juce::ValueTree& tree, const char* key)
{
    return tree.isValid() && tree.hasProperty (juce::Identifier (key));
}

int32_t storedInt (const juce::ValueTree& tree, const char* key, int32_t absent)
{
    if (!hasStored (tree, key))
        return absent;
    return intFromStoredText (tree.getProperty (juce::Identifier (key)).toString());
}

int32_t storedInt (const juce::ValueTree& tree, const char* key, int32_t absent, int32_t low, int32_t high)
{
    return juce::jlimit (low, high, storedInt (tree, key, absent));
}

double storedDouble (const juce::ValueTree& tree, const char* key, double absent, double low, double high)
{
    if (!hasStored (tree, key))
        return absent;
    const auto v = doubleFromStoredText (tree.getProperty (juce::Identifier (key)).toString());
    return v ? juce::jlimit (low, high, *v) : absent;
}

bool storedBool (const juce::ValueTree& tree, const char* key, bool absent)
{
    if (!hasStored (tree, key))
        return absent;
    return boolFromStoredText (tree.getProperty (juce::Identifier (key)).toString());
}

juce::String storedText (const juce::ValueTree& tree, const char* key)
{
    if (!hasStored (tree, key))
        return {};
    return tree.getProperty (juce::Identifier (key)).toString();
}

juce::StringArray storedPieces (const juce::String& text, const char* separators, const char* quotes)
{
    // Split on the bytes themselves: a tokenizer that decodes the text finds
    // a separator in a stray byte 0x80 | separator and then steps back
    // before the piece it is cutting. Each piece is then built through the
    // framework's decoder, which never reads past a byte that does not
    // continue its character, so a stray or truncated byte cannot carry a
    // later walk over the piece past its end.
    const char* s = text.toRawUTF8();
    const size_t n = std::strlen (s);
    juce::StringArray pieces;
    if (n == 0)
        return pieces;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0;; ++i)
    {
        if (i == n || (quote == 0 && std::strchr (separators, s[i]) != nullptr))
        {
            juce::CharPointer_UTF8 p (s + start);
            size_t characters = 0;
            for (; p.getAddress() < s + i; ++characters)
                p.getAndAdvance();
            pieces.add (juce::String (juce::CharPointer_UTF8 (s + start), characters).trim());
            if (i == n)
                break;
            start = i + 1;
            continue;
        }
        if (std::strchr (quotes, s[i]) != nullptr)
            quote = quote == 0 ? s[i] : (quote == s[i] ? 0 : quote);
    }
    return pieces;
}
