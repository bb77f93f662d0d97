#include "model/libsound/OutsideJson.h"

#include "model/libbase/Utf8Text.h"

#include <limits>

namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t digitsFrom (const char* data, size_t size, size_t i)
{
    size_t n = 0;
    while (i + n < size && isDigit (data[i + n]))
        ++n;
    return n;
}
} // namespace

bool isJsonWithinBounds (const char* data, size_t size, const JsonBounds& bounds)
{
    int depth = 0;
    for (size_t i = 0; i < size;)
    {
        const char c = data[i];
        if (c == '"' || c == '\'')
        {
            // A string that never ends leaves nothing after it to nest.
            for (++i; i < size && data[i] != c; ++i)
                if (data[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (c == '[' || c == '{')
        {
            if (++depth > bounds.maxDepth)
                return false;
            ++i;
            continue;
        }
        if (c == ']' || c == '}')
        {
            // Where the parser meets a closing bracket too many it has stopped.
            depth = depth > 0 ? depth - 1 : 0;
            ++i;
            continue;
        }
        if (c == '-' || isDigit (c))
        {
            // After a minus sign the parser passes over blanks and then takes
            // any one character as the first digit, its code (up to seven
            // digits wide) leading the digits that follow.
            size_t allowed = (size_t) bounds.maxIntegerDigits;
            if (c == '-')
            {
                for (++i; i < size && isSpace (data[i]); ++i)
                {
                }
                if (i < size && !isDigit (data[i]))
                {
                    ++i;
                    allowed = allowed > 7 ? allowed - 7 : 0;
                }
            }
            const auto whole = digitsFrom (data, size, i);
            if (whole > allowed)
                return false;
            i += whole;
            if (i < size && data[i] == '.')
                i += 1 + digitsFrom (data, size, i + 1);
            if (i < size && (data[i] == 'e' || data[i] == 'E'))
            {
                ++i;
                if (i < size && (data[i] == '+' || data[i] == '-'))
                    ++i;
                const auto exponent = digitsFrom (data, size, i);
                if (exponent > (size_t) bounds.maxExponentDigits)
                    return false;
                i += exponent;
            }
            continue;
        }
        ++i;
    }
    return true;
}

bool parseOutsideJson (const char* data, size_t size, juce::var& result, const JsonBounds& bounds)
{
    result = juce::var();
    if (size > (size_t) std::numeric_limits<int>::max() || !isStrictUtf8 (data, size) ||
        !isJsonWithinBounds (data, size, bounds))
        return false;
    return juce::JSON::parse (juce::String::fromUTF8 (data, (int) size), result).wasOk();
}
