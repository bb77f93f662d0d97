// The analysis plug-in's saved state as a host hands it back: the bytes as
// they come, and the same bytes as the "medidas" text of a whole tree, so
// that the entry reader is reached.
#include "FuzzSupport.h"

#include "plugins/redivivi/RediviviProcessor.h"

#include <cmath>

using namespace cantabel::fuzz;

namespace
{
void checkInRange (RediviviProcessor& p)
{
    const float level = p.listeningLevel.load();
    check (level >= 80.0f && level <= 120.0f, "listening level within 80..120");
    for (int t = 0; t < RediviviProcessor::trackCount; ++t)
    {
        const float lufs = p.trackLufs[(size_t) t].load(), phons = p.trackPhons[(size_t) t].load(),
                    gain = p.trackGain[(size_t) t].load();
        check (lufs == RediviviProcessor::none || (lufs >= -201.0f && lufs <= 20.0f), "LUFS in range or none");
        check (phons == RediviviProcessor::none || (phons >= 0.0f && phons <= 200.0f), "phons in range or none");
        check (gain == RediviviProcessor::none || (gain >= -24.0f && gain <= 24.0f), "gain in range or none");
    }
}

void restore (const void* data, int size)
{
    auto& p = pluginPair<RediviviProcessor> (0, nullptr);
    auto& q = pluginPair<RediviviProcessor> (1, nullptr);
    checkStateRoundTrip (p, q, data, size, checkInRange);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1000000)
        return 0;
    restore (data, (int) size);
    juce::ValueTree tree ("Redivivi");
    tree.setProperty ("nivelEscucha", size > 0 ? 60.0 + data[0] : 103.0, nullptr);
    tree.setProperty ("medidas", juce::String::fromUTF8 ((const char*) data, (int) size), nullptr);
    tree.setProperty ("pasoClaves", size > 1 ? (int) data[1] - 8 : 36, nullptr);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    restore (block.getData(), (int) block.getSize());
    return 0;
}
