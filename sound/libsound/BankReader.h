#pragma once

#include "sound/libsound/SF2File.h"

#include <juce_core/juce_core.h>

namespace tembrel
{
// Turns a path into a loaded bank: an ".sfz" file or a folder of them goes
// to the SFZ reader, any other file to the SoundFont 2 reader.
bool readBank (SF2File& target, const juce::File& path, juce::String& error);
// An ".sfz" file, or every ".sfz" file below a folder (as findSfzFiles
// lists them), as one preset each.
bool readSfzBank (SF2File& target, const juce::File& path, juce::String& error);
} // namespace tembrel
