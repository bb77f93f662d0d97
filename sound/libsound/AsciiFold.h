#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tembrel
{
// Byte order after folding ASCII letters only: the same on every machine
// and in every locale (the C library's case mapping follows LC_CTYPE).
inline bool asciiFoldLess (const juce::String& a, const juce::String& b)
{
    const auto fold = [] (const juce::String& s)
    {
        std::string t = s.toStdString();
        for (auto& c : t)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return t;
    };
    const auto fa = fold (a), fb = fold (b);
    return fa != fb ? fa < fb : a.toStdString() < b.toStdString();
}
} // namespace tembrel
