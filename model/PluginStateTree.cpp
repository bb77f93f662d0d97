/*
 * Helpers for reading a stored tree: one compares it with its source bytes, the other reads finite
 * numbers.
 */
#include "model/PluginStateTree.h"

#include <cmath>
#include <cstring>

bool readsBackWhole (const juce::ValueTree& tree, const void* data, size_t size)
{
    juce::MemoryOutputStream again;
    tree.writeToStream (again);
    // The size test comes first, so the comparison stays inside data; extra bytes after the tree
    // are accepted.
    return again.getDataSize() <= size && std::memcmp (again.getData(), data, again.getDataSize()) == 0;
}

double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (!tree.hasProperty (key))
        return fallback;
    const auto& v = tree.getProperty (key);
    const double value = v.isString() ? v.toString().trim().getDoubleValue() : (double) v;
    return std::isfinite (value) ? value : fallback;
}
