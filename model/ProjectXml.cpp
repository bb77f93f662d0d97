#include "model/ProjectXml.h"

#include "model/Utf8Text.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace
{
// A project nests three levels (root, variation, its part lists); the
// margin is for product extensions.
constexpr int maxNesting = 32;

bool startsWith (std::string_view text, size_t at, std::string_view prefix)
{
    return text.substr (at, prefix.size()) == prefix;
}

// The framework turns an attribute "base64:name" with value "N.payload"
// into N bytes, whatever the payload: N must not be more than the payload
// holds (six bits per character).
bool binaryValueIsBacked (std::string_view value)
{
    const auto dot = value.find ('.');
    if (dot == std::string_view::npos || dot == 0)
        return true; // not read as binary at all
    uint64_t declared = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        const char c = value[i];
        if (c < '0' || c > '9')
            return false;
        declared = declared * 10 + (uint64_t) (c - '0');
        if (declared > (uint64_t) value.size())
            return false;
    }
    return declared * 8 <= (uint64_t) (value.size() - dot - 1) * 6;
}

bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.' || (unsigned char) c >= 0x80;
}

// Walks one tag from its "<" and returns the index of its ">", or npos.
size_t scanTag (std::string_view text, size_t open, bool& selfClosing, bool& acceptable)
{
    char quote = 0;
    size_t valueStart = 0;
    bool binaryAttribute = false;
    for (size_t k = open + 1; k < text.size(); ++k)
    {
        const char c = text[k];
        if (quote != 0)
        {
            if (c == quote)
            {
                if (binaryAttribute && !binaryValueIsBacked (text.substr (valueStart, k - valueStart)))
                    acceptable = false;
                quote = 0;
                binaryAttribute = false;
            }
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            valueStart = k + 1;
            continue;
        }
        // The parser would skip a comment or an instruction here as blank.
        if (c == '<')
        {
            acceptable = false;
            return k;
        }
        if (c == '>')
        {
            selfClosing = text[k - 1] == '/';
            return k;
        }
        if (!isNameChar (text[k - 1]) && startsWith (text, k, "base64:"))
            binaryAttribute = true;
    }
    return std::string_view::npos;
}
} // namespace

bool isAcceptableProjectXml (const char* data, size_t length)
{
    if (length > 0 && (std::memchr (data, 0, length) != nullptr || !isStrictUtf8 (data, length)))
        return false;
    const std::string_view s (data, length);
    int depth = 0;
    bool rootOpened = false;
    for (size_t i = s.find ('<'); i != std::string_view::npos; i = s.find ('<', i))
    {
        // After the root has opened, the parser takes an instruction for
        // blank space, and one before text sends it round for ever.
        if (startsWith (s, i, "<?") && rootOpened)
            return false;
        if (startsWith (s, i, "<!--") || startsWith (s, i, "<![CDATA[") || startsWith (s, i, "<?"))
        {
            const auto [skip, close] = startsWith (s, i, "<!--") ? std::pair<size_t, std::string_view> (4, "-->")
                                       : startsWith (s, i, "<?") ? std::pair<size_t, std::string_view> (2, "?>")
                                                                 : std::pair<size_t, std::string_view> (9, "]]>");
            const auto end = s.find (close, i + skip);
            if (end == std::string_view::npos)
                return false;
            i = end + close.size();
            continue;
        }
        // A document type declaration or any other "<!" declaration.
        if (startsWith (s, i, "<!"))
            return false;

        bool selfClosing = false;
        bool acceptable = true;
        const auto end = scanTag (s, i, selfClosing, acceptable);
        if (end == std::string_view::npos || !acceptable)
            return false;
        rootOpened = true;
        if (startsWith (s, i, "</"))
            depth = depth > 0 ? depth - 1 : 0;
        else if (!selfClosing && ++depth > maxNesting)
            return false;
        i = end + 1;
    }
    return true;
}

// The bytes as held: the framework's byte count decodes, and stops at a
// stray byte.
bool isAcceptableProjectXml (const juce::String& text)
{
    return isAcceptableProjectXml (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

std::unique_ptr<juce::XmlElement> parseProjectXml (const char* data, size_t length)
{
    if (length > (size_t) std::numeric_limits<int>::max() || !isAcceptableProjectXml (data, length))
        return nullptr;
    // From the text alone: without an input source the parser opens no file.
    juce::XmlDocument document (juce::String::fromUTF8 (data, (int) length));
    return document.getDocumentElement();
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
