#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Records keep their texts as UTF-8 bytes in std::string; the framework
// would read a plain char pointer as 8-bit text.
inline juce::String utf8Text (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
