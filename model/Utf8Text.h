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
