#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tembrel
{
// How far a bank folder is searched. A project or a chooser may name any
// folder, "/" included; real libraries sit well inside these.
struct SfzFolderLimits
{
    int maxDepth = 16;
    int maxEntries = 100000;
};

struct SfzFolderSearch
{
    // False when the folder went past a limit: it is no bank we can read.
    bool complete = true;
    // Below the given folder's own path, each folder once, in name order
    // level by level.
    std::vector<juce::File> files;
};

// Every ".sfz" file (any case) below the folder, links followed but never
// into a folder already searched, and never into /proc, /sys or /dev.
SfzFolderSearch findSfzFiles (const juce::File& folder, SfzFolderLimits limits = {});
} // namespace tembrel
