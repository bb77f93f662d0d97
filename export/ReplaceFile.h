#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Writes the bytes through a temporary file beside the target and renames
// it into place, so a failed write keeps the old file. A target that is not
// a regular file (a device, a pipe) is written in place. False on any open,
// write, sync, close or rename error.
bool writeFileReplacing (const juce::File& target, const uint8_t* data, size_t size);

// How a streamed write should reach a target: never into a folder, in place
// into a device or pipe, otherwise through a temporary file.
enum class ReplaceRoute
{
    refused,
    inPlace,
    throughTemporary
};
ReplaceRoute replaceRouteFor (const juce::File& target);

// A new empty file beside the target, made exclusively so no other writer
// shares it; an empty File when none could be made.
juce::File createTemporaryBeside (const juce::File& target);

// Gives a finished temporary the old target's permissions and renames it
// over the target; the temporary is removed when that fails.
bool moveTemporaryIntoPlace (const juce::File& temporary, const juce::File& target);
