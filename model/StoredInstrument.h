#pragma once

#include <juce_core/juce_core.h>

// A part's instrument as a project stored it. Kept while no bank is loaded,
// so that saving the project again writes back what it was opened with.
struct StoredInstrument
{
    bool kept = false;
    int preset = 0;
    juce::String presetName;
    juce::String morphName;
};
