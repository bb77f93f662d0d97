#pragma once

#include "sound/libsound/SF2File.h"

#include <vector>

namespace tembrel
{
// The folder that every file of a bank at the path must stay inside: the
// installed bank holding it when the path lies under the installed-bank
// root (such banks came from the network), else none.
juce::File sfzConfinementFor (const juce::File& path);

// The preset name of an ".sfz" file in a bank whose base is the folder:
// its relative path with "/" separators, without the text from the last ".".
juce::String sfzPresetName (const juce::File& file, const juce::File& baseFolder);

// The ".sfz" files (in any order), one preset each, named by their path
// relative to the base folder.
bool readSfzFiles (SF2File& target, const juce::File& bankPath, std::vector<juce::File> files,
                   const juce::File& baseFolder, juce::String& error);
} // namespace tembrel
