#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembrel
{
// The largest bank file either deliverable reads: a bigger one would end
// the host on a failed allocation.
inline constexpr int64_t maxBankMegabytes = 600;

// The bytes of a bank file counted against the limit; a folder counts 0.
inline int64_t bankFileBytes (const juce::File& path)
{
    return path.isDirectory() ? 0 : path.getSize();
}

inline bool bankWithinSizeLimit (const juce::File& path)
{
    return bankFileBytes (path) <= maxBankMegabytes * 1048576;
}
} // namespace tembrel
