/*
 * Converts a project between its tree and XML text. Incoming text is screened under one set of
 * limits, whether it is only tested or also parsed, so both answers rest on the same bounds.
 * Outgoing trees become XML elements, lose the characters XML cannot carry, and are then formatted
 * as text.
 */
#include "model/ProjectXml.h"

#include "model/ProjectFile.h"
#include "model/libbase/XmlScreen.h"

#include <cstring>

namespace
{
XmlScreenLimits projectLimits()
{
    XmlScreenLimits limits;
    limits.maxBytes = (size_t) maxProjectFileBytes;
    // A project nests three levels (root, variation, its part lists); the
    // margin is for product extensions.
    limits.maxDepth = 32;
    return limits;
}
} // namespace

bool isAcceptableProjectXml (const char* data, size_t length)
{
    return isScreenedXml (data, length, projectLimits());
}

// The bytes as held: the framework's byte count decodes, and stops at a
// stray byte.
bool isAcceptableProjectXml (const juce::String& text)
{
    return isAcceptableProjectXml (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

std::unique_ptr<juce::XmlElement> parseProjectXml (const char* data, size_t length)
{
    return parseScreenedXml (data, length, projectLimits());
}

std::unique_ptr<juce::XmlElement> parseProjectXml (const juce::String& text)
{
    return parseProjectXml (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

namespace
{
bool carriedByXml (juce::juce_wchar c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

juce::String carriedText (const juce::String& text)
{
    // The first unfit character starts a filtered copy of the whole text; text without one is
    // returned as it is.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (!carriedByXml (*p))
        {
            juce::String kept;
            for (auto q = text.getCharPointer(); !q.isEmpty(); ++q)
                if (carriedByXml (*q))
                    kept += *q;
            return kept;
        }
    return text;
}

void keepCarriedTexts (juce::XmlElement& e)
{
    // A text element has neither attributes nor children, so its own text is all there is to
    // filter.
    if (e.isTextElement())
    {
        e.setText (carriedText (e.getText()));
        return;
    }
    // Only values that change are set again; names are left alone.
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (const auto& value = e.getAttributeValue (i); carriedText (value) != value)
            e.setAttribute (e.getAttributeName (i), carriedText (value));
    for (auto* child : e.getChildIterator())
        keepCarriedTexts (*child);
}
} // namespace

std::unique_ptr<juce::XmlElement> savableProjectXml (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();
    if (xml != nullptr)
        keepCarriedTexts (*xml);
    return xml;
}

juce::String projectXmlText (const juce::ValueTree& tree)
{
    // A tree that gives no XML yields empty text, which saveProjectFile reports as a failed save.
    if (auto xml = savableProjectXml (tree))
        return xml->toString (juce::XmlElement::TextFormat());
    return {};
}
