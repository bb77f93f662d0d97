#pragma once

#include <juce_core/juce_core.h>

class CantabelProcessor;

// Largest project file the reader takes in.
constexpr int64_t maxProjectFileBytes = 256 * 1024 * 1024;

// Writes the project as UTF-8 XML text (no byte-order mark, CR LF) through a
// temporary file beside the target that is renamed into place, so a failed
// save keeps the previous file. False when nothing was written.
bool saveProjectFile (CantabelProcessor& processor, const juce::File& file);

// Reads a regular file of at most maxProjectFileBytes holding well-formed,
// screened UTF-8 XML with the root "CantabelProject" and applies it; false
// changes nothing. Sends no notification: the caller refreshes its views.
bool loadProjectFile (CantabelProcessor& processor, const juce::File& file);
