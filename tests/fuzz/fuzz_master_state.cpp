// The master's saved state as a host hands it back: the bytes as they come,
// and the same bytes as the "nivelado" text of a whole tree, so that the bar
// gains are reached. What was restored saves and restores to the same block.
#include "FuzzSupport.h"

#include "plugins/master/MasterProcessor.h"

#include <cmath>

using namespace cantabel::fuzz;

namespace
{
bool within (float value, float low, float high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

void checkInRange (MasterProcessor& p)
{
    check (p.targetIndex.load() >= 0 && p.targetIndex.load() <= 3, "target within 0..3");
    check (within (p.ceiling.load(), -3.0f, -0.1f), "ceiling within -3..-0.1");
    check (within (p.gain.load(), -24.0f, 24.0f), "gain within -24..24");
    for (const auto& g : p.barGains)
        check (within (g.load(), -3.0f, 3.0f), "bar gain within -3..3");
}

void restore (const void* data, int size)
{
    auto& p = pluginPair<MasterProcessor> (0);
    auto& q = pluginPair<MasterProcessor> (1);
    checkStateRoundTrip (p, q, data, size, checkInRange);
    for (int i = 0; i < MasterProcessor::barCount; ++i)
        check (q.barGains[(size_t) i].load() == p.barGains[(size_t) i].load(), "bar gains read as written");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1000000)
        return 0;
    restore (data, (int) size);
    juce::ValueTree tree ("Master");
    tree.setProperty ("ganancia", size > 0 ? (int) data[0] - 128 : 0, nullptr);
    tree.setProperty ("nivelar", size > 1 && (data[1] & 1) != 0, nullptr);
    tree.setProperty ("nivelado", juce::String::fromUTF8 ((const char*) data, (int) size), nullptr);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    restore (block.getData(), (int) block.getSize());
    return 0;
}
