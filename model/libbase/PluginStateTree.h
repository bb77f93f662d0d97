#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// Reading a plug-in's saved value tree, which a host hands back byte for byte
// or cut off, or from another plug-in altogether.

// The framework's reader fills a cut-off block with empty values and calls
// the tree valid: a whole block is one that writing the tree gives back.
bool readsBackWhole (const juce::ValueTree& tree, const void* data, size_t size);
// The framework's reader trusts the counts in the data: a count of two
// thousand million properties keeps it reading for minutes, and one of as
// many children or bytes allocates them. True when every count fits in the
// bytes that follow it and no value is a list.
bool hasPlausibleCounts (const void* data, size_t size);
// The tree when the data hold one plausibly and whole; else an invalid tree.
juce::ValueTree readWholeStateTree (const void* data, size_t size);
// The property as a finite number, or the fallback: a NaN would pass a clamp.
double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
// The property as a flag, or the fallback when it is absent.
bool flagOr (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);
