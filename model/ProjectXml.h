#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The XML text of a project, as the project file and the host state carry
// it. Text from outside passes the XML screen (model/libbase/XmlScreen.h) first,
// within a project's size and nesting.
bool isAcceptableProjectXml (const char* data, size_t length);
bool isAcceptableProjectXml (const juce::String& text);

// Screened, then parsed from the text alone; nullptr when refused or not
// well-formed.
std::unique_ptr<juce::XmlElement> parseProjectXml (const char* data, size_t length);
std::unique_ptr<juce::XmlElement> parseProjectXml (const juce::String& text);

// The tree as the project file holds it: XML declaration, attributes
// wrapped after 60 characters, CR LF line ends.
juce::String projectXmlText (const juce::ValueTree& tree);

// The tree's XML with the control characters XML 1.0 cannot carry (a MIDI
// track's or a bank preset's name may hold them) left out of every text, so
// what is saved can be read back through the screen.
std::unique_ptr<juce::XmlElement> savableProjectXml (const juce::ValueTree& tree);
