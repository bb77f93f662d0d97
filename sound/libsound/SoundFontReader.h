#pragma once

#include "sound/libsound/SF2File.h"

#include <juce_core/juce_core.h>

namespace tembrel
{
// Timecents to seconds; the format's -32768 means no time at all.
double timecentsToSeconds (int timecents);

// Reads a SoundFont 2 file into the bank: its presets and, per preset, the
// flat zone list the voice searches. The zones point into the file's bytes,
// which the bank keeps. On failure the error holds the reason (Spanish,
// untranslated) and the bank may be partly cleared.
bool readSf2 (SF2File& target, const juce::File& file, juce::String& error);
} // namespace tembrel
