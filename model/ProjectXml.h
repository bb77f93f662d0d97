#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The XML text of a project, as the project file and the host state carry
// it. Text from outside is screened before the framework's parser sees it:
// strict UTF-8 without zero bytes (the framework's strings step back
// through stray bytes past the text's start), no document type declaration
// (so no entity can name another file or expand without bound), no
// processing instruction once the root has opened and no markup inside a
// tag (the parser loops on both), no nesting deeper than any project has
// (the parser recurses per level) and no binary attribute whose stated
// size the text does not back.
bool isAcceptableProjectXml (const char* data, size_t length);
bool isAcceptableProjectXml (const juce::String& text);

// Screened, then parsed from the text alone; nullptr when refused or not
// well-formed.
std::unique_ptr<juce::XmlElement> parseProjectXml (const char* data, size_t length);
std::unique_ptr<juce::XmlElement> parseProjectXml (const juce::String& text);

// The tree as the project file holds it: XML declaration, attributes
// wrapped after 60 characters, CR LF line ends.
juce::String projectXmlText (const juce::ValueTree& tree);
