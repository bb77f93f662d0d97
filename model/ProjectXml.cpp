#include "model/ProjectXml.h"

#include "model/ProjectFile.h"
#include "model/XmlScreen.h"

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

juce::String projectXmlText (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return xml->toString (juce::XmlElement::TextFormat());
    return {};
}
