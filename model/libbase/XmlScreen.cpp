/*
 * Runs outside XML through expat before the framework's parser may build a tree from it, and finds
 * the XML text inside binary state blocks. isScreenedXml makes one pass whose handlers share a
 * Screen through expat's user data; a handler that objects marks it refused and stops the parser.
 * parseScreenedXml hands the bytes on only after that pass succeeds. xmlBlockText just locates
 * text, so its result still has to go through the screening.
 */
#include "model/libbase/XmlScreen.h"

#include "model/libbase/Utf8Text.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// State of a single pass. It lives on the stack of isScreenedXml, which outlasts the parser that
// points to it.
struct Screen
{
    XML_Parser parser = nullptr;
    int maxDepth = 0;
    int depth = 0;
    bool rootOpened = false;
    bool refused = false;

    void refuse()
    {
        refused = true;
        // XML_FALSE makes the stop final instead of resumable. Expat may still deliver a few
        // callbacks afterwards, so refused is never cleared.
        XML_StopParser (parser, XML_FALSE);
    }
};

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
        // Checked after each digit, this keeps declared small, so a long run of digits cannot
        // overflow it. No payload could back such a size anyway.
        if (declared > (uint64_t) value.size())
            return false;
    }
    // Compared in bits: "3.AAAA" needs 24 and has 24, while "4.AAAA" needs 32 and is refused.
    return declared * 8 <= (uint64_t) (value.size() - dot - 1) * 6;
}

void XMLCALL startElement (void* data, const XML_Char*, const XML_Char** attributes)
{
    auto& s = *static_cast<Screen*> (data);
    s.rootOpened = true;
    // The root counts as depth 1, so a limit of 32 admits 32 open elements and refuses the 33rd.
    if (++s.depth > s.maxDepth)
        return s.refuse();
    // Names and values alternate in one array that ends with a null, hence the step of two.
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
        if (std::strncmp (attributes[i], "base64:", 7) == 0 && !binaryValueIsBacked (attributes[i + 1]))
            return s.refuse();
}

void XMLCALL endElement (void* data, const XML_Char*)
{
    --static_cast<Screen*> (data)->depth;
}

void XMLCALL instruction (void* data, const XML_Char*, const XML_Char*)
{
    auto& s = *static_cast<Screen*> (data);
    // rootOpened is not reset when the root closes, so an instruction after the root is refused as
    // well as one inside it.
    if (s.rootOpened)
        s.refuse();
}

void XMLCALL documentType (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Screen*> (data)->refuse();
}

void XMLCALL entityDeclaration (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<Screen*> (data)->refuse();
}
} // namespace

bool isScreenedXml (const char* data, size_t length, const XmlScreenLimits& limits)
{
    // XML_Parse takes its length as an int, so the size is bounded by that type whatever maxBytes
    // allows.
    if (data == nullptr || length == 0 || length > limits.maxBytes ||
        length > (size_t) std::numeric_limits<int>::max() || std::memchr (data, 0, length) != nullptr ||
        !isStrictUtf8 (data, length))
        return false;

    // UTF-8 whatever the declaration names: the bytes were checked as such.
    Screen screen;
    screen.parser = XML_ParserCreate ("UTF-8");
    if (screen.parser == nullptr)
        return false;
    screen.maxDepth = limits.maxDepth;
    XML_SetUserData (screen.parser, &screen);
    XML_SetElementHandler (screen.parser, startElement, endElement);
    XML_SetProcessingInstructionHandler (screen.parser, instruction);
    XML_SetStartDoctypeDeclHandler (screen.parser, documentType);
    XML_SetEntityDeclHandler (screen.parser, entityDeclaration);
    XML_SetParamEntityParsing (screen.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE marks these bytes as the last, so an element left open is an error rather than a
    // wait for more input.
    const bool parsed = XML_Parse (screen.parser, data, (int) length, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree (screen.parser);
    return parsed && !screen.refused;
}

std::unique_ptr<juce::XmlElement> parseScreenedXml (const char* data, size_t length, const XmlScreenLimits& limits)
{
    if (!isScreenedXml (data, length, limits))
        return nullptr;
    // A byte-order mark is the tokenizer's business, not the framework's.
    if (length >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
    {
        data += 3;
        length -= 3;
    }
    juce::XmlDocument document (juce::String::fromUTF8 (data, (int) length));
    return document.getDocumentElement();
}

std::string_view xmlBlockText (const void* data, int sizeInBytes)
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    // The block is a four-byte magic number, a four-byte little-endian length, then the text;
    // eight bytes or fewer leave no room for text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};
    // A stored length past the int range turns negative and is refused along with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    // The stored length may exceed the block: 20 bytes that claim 100 characters yield at most 12.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    // The view points into the caller's block and is valid only as long as that block.
    return { text, end != nullptr ? (size_t) (end - text) : available };
}
