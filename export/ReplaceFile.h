#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Writes the bytes through a temporary file beside the target and renames
// it into place, so a failed write keeps the old file. A target that is not
// a regular file (a device, a pipe) is written in place. False on any open,
// write, sync, close or rename error.
bool writeFileReplacing (const juce::File& target, const uint8_t* data, size_t size);
