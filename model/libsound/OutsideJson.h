#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// The framework's JSON parser recurses once per nesting level and reads an
// integer into an int64 digit by digit without looking at its width, so
// outside text is measured first.
struct JsonBounds
{
    int maxDepth = 64;
    // Digits before a point or exponent (an int64 holds 18 of them whatever they are).
    int maxIntegerDigits = 18;
    int maxExponentDigits = 4;
};

// Whether the text nests arrays and objects no deeper than the bounds and
// writes no number wider than they allow; strings (either quote, with their
// escapes) are passed over.
bool isJsonWithinBounds (const char* data, size_t size, const JsonBounds& bounds = {});

// Outside bytes parsed as JSON once they are strict UTF-8 and within the
// bounds; false (and a void result) otherwise or when they do not parse.
bool parseOutsideJson (const char* data, size_t size, juce::var& result, const JsonBounds& bounds = {});
inline bool parseOutsideJson (const std::string& bytes, juce::var& result)
{
    return parseOutsideJson (bytes.data(), bytes.size(), result);
}
