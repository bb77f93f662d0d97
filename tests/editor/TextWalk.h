#pragma once

#include "model/libbase/TextTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace cantabel::test
{
// Whether text holds key not cut out of a longer word.
inline bool holdsWord (const std::string& text, const std::string& key)
{
    const auto isWordChar = [] (char c) { return std::isalnum ((unsigned char) c) != 0; };
    for (auto at = text.find (key); at != std::string::npos; at = text.find (key, at + 1))
    {
        const auto end = at + key.size();
        const bool cutBefore = isWordChar (key.front()) && at > 0 && isWordChar (text[at - 1]);
        const bool cutAfter = isWordChar (key.back()) && end < text.size() && isWordChar (text[end]);
        if (!cutBefore && !cutAfter)
            return true;
    }
    return false;
}

// The Spanish keys whose English differs, less the few that English texts
// of the table also hold as words ("a", "Do", the product name), which an
// English window shows rightly.
inline std::vector<std::string> telltaleSpanishKeys()
{
    std::vector<std::string> keys;
    const auto pairs = textPairs();
    for (const auto& pair : pairs)
    {
        const std::string spanish (pair.spanish);
        if (spanish.empty() || spanish == pair.english)
            continue;
        bool inEnglish = false;
        for (const auto& other : pairs)
            inEnglish = inEnglish || holdsWord (other.english, spanish);
        if (!inEnglish)
            keys.push_back (spanish);
    }
    return keys;
}

inline std::vector<juce::String> shownTexts (juce::Component& c)
{
    std::vector<juce::String> texts;
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        texts.push_back (label->getText());
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        texts.push_back (button->getButtonText());
    if (auto* group = dynamic_cast<juce::GroupComponent*> (&c))
        texts.push_back (group->getText());
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        texts.push_back (editor->getText());
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        texts.push_back (box->getText());
        texts.push_back (box->getTextWhenNothingSelected());
        texts.push_back (box->getTextWhenNoChoicesAvailable());
        for (int i = 0; i < box->getNumItems(); ++i)
            texts.push_back (box->getItemText (i));
    }
    if (auto* tip = dynamic_cast<juce::TooltipClient*> (&c))
        texts.push_back (tip->getTooltip());
    return texts;
}

// Walks the tree below root (hidden components too: they show later) and
// lists every text that still holds a telltale Spanish key, with the
// component's name path and the key found.
inline std::vector<std::string> spanishLeftovers (juce::Component& root)
{
    static const auto keys = telltaleSpanishKeys();
    std::vector<std::string> found;
    std::function<void (juce::Component&, const juce::String&)> walk =
        [&] (juce::Component& c, const juce::String& path)
    {
        const auto here = path + "/" + (c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name()));
        for (const auto& text : shownTexts (c))
        {
            const std::string utf8 = text.toStdString();
            for (const auto& key : keys)
                if (holdsWord (utf8, key))
                {
                    found.push_back (here.toStdString() + ": \"" + utf8.substr (0, 80) + "\" holds \"" + key + "\"");
                    break;
                }
        }
        for (auto* child : c.getChildren())
            walk (*child, here);
    };
    walk (root, {});
    return found;
}
} // namespace cantabel::test
