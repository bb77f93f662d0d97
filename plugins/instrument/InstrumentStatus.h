#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace mirelune
{
// The download line for the downloader's state, error code and counters.
juce::String instrumentBankStatusText (int state, int error, int64_t bytesDone, int64_t bytesTotal, double progress);

// The note of a computer key at an octave 1..7 (A is C, "a" at 4 gives 60),
// -1 for a key that plays nothing.
int computerKeyNote (juce::juce_wchar key, int octave);
} // namespace mirelune
