#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Every LF of the text becomes CR LF (a CR LF already there stays one);
// written whole as UTF-8 without a byte-order mark through a temporary file
// and a rename, so a failed write keeps the earlier file.
bool writeCrLfTextFile (const juce::File& file, const std::string& text);
