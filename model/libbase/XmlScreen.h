#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

// XML from outside (files, host state, a plug-in's saved state) passes a
// real tokenizer before the framework's parser sees it. The framework's
// parser is no validator: on text that is not well-formed it can end a tag
// inside a value, loop for ever on an instruction or step back through
// stray bytes past the text's start.
struct XmlScreenLimits
{
    size_t maxBytes = 64 * 1024 * 1024;
    // Elements open at once: the framework's parser recurses per level.
    int maxDepth = 32;
};

// Strict UTF-8 without zero bytes, well-formed, no document type
// declaration (so no entity can name another file or expand without
// bound), no processing instruction once the root has opened (the
// framework's parser loops on one), nesting and size within the limits,
// and no binary attribute whose stated size its text does not back.
bool isScreenedXml (const char* data, size_t length, const XmlScreenLimits& limits = {});

// Screened, then parsed from the text alone (no input source, so no file
// is opened); nullptr when refused.
std::unique_ptr<juce::XmlElement> parseScreenedXml (const char* data, size_t length,
                                                    const XmlScreenLimits& limits = {});

// The text of a block of the framework's copyXmlToBinary form, up to its
// terminating zero as the framework unpacks it; empty for any other block.
std::string_view xmlBlockText (const void* data, int sizeInBytes);
