#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// How long a replacing write waits for the disk. A durable write syncs the
// temporary before the rename. A regenerable one, for files the program
// writes afresh whenever asked (the orchestra MIDI files of every
// "Generar"), only starts the write-back before the rename, so the message
// thread does not wait behind other programs' pending data; a failed write
// still keeps the old file.
enum class ReplaceDurability
{
    durable,
    regenerable
};

// Writes the bytes through a temporary file beside the target and renames
// it into place, so a failed write keeps the old file. A target that is not
// a regular file (a device, a pipe) is written in place. False on any open,
// write, sync, close or rename error.
bool writeFileReplacing (const juce::File& target, const uint8_t* data, size_t size,
                         ReplaceDurability durability = ReplaceDurability::durable);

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
