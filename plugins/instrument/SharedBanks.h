#pragma once

#include "sound/libsound/SF2File.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace mirelune
{
// The bank at an absolute path, read once per process while any instance
// holds it: a host running the instrument on many tracks keeps one copy.
// A file read again only when its size or modification time changed.
// Null with a Spanish error text when it cannot be read, or when the file
// is over the size limit.
std::shared_ptr<tembrel::SF2File> readSharedBank (const juce::String& path, juce::String& error);

// The error text of a file over the size limit.
extern const char* const bankTooLargeText;
} // namespace mirelune
