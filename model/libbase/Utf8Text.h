#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Records keep their texts as UTF-8 bytes in std::string; the framework
// would read a plain char pointer as 8-bit text.
inline juce::String utf8Text (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// UTF-8 as the standard defines it: no stray continuation byte, no
// truncated, overlong or surrogate sequence, nothing past U+10FFFF. The
// framework's strings keep whatever bytes they are given and walk them
// back and forth by their lead bytes, so only such text may reach them.
bool isStrictUtf8 (const char* data, size_t length);

// Names and texts from files of other programs, up to their first zero
// byte: UTF-8 when they are, else read as Latin-1 (older tools wrote that).
juce::String textFromOutsideBytes (const char* data, size_t length);

// A small file of text, whole: true with its text when it is no larger than
// maxBytes and strict UTF-8 without zero bytes (a leading byte-order mark
// dropped). The framework's own file reading hands stray bytes on to its
// strings.
bool readUtf8File (const juce::File& file, size_t maxBytes, juce::String& text);

// Bytes from a file for a status text: UTF-8 as it is, every stray byte
// shown as \xNN.
juce::String escapedText (const char* data, size_t length);
inline juce::String escapedText (const std::string& bytes)
{
    return escapedText (bytes.data(), bytes.size());
}
