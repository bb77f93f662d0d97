#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
// The line a window shows for the downloader's state, error code and
// counters, every text passed through the window's own translate.
juce::String downloadStatusText (int state, int error, int64_t bytesDone, int64_t bytesTotal, double progress,
                                 juce::String (*translate) (const char*));
} // namespace tembrel
