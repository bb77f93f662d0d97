// The instrument's saved state as a host hands it back: the bytes as they
// come, and the same bytes inside a block of the framework's own form, so
// that the XML screen and the parameter reading are reached.
#include "FuzzSupport.h"

#include "plugins/instrument/TembrelAudioProcessor.h"

#include <cmath>
#include <limits>

using namespace cantabel::fuzz;
using mirelune::TembrelAudioProcessor;

namespace
{
TembrelAudioProcessor& plugin (int which)
{
    // As for the other plug-ins: the framework's timer list first.
    static const bool listFirst = []
    {
        juce::DeletedAtShutdown::deleteAll();
        return true;
    }();
    (void) listFirst;
    isolate();
    static auto made = []
    {
        auto* first = new TembrelAudioProcessor();
        auto* second = new TembrelAudioProcessor();
        // No bank of the machine is looked for by itself.
        first->defaultBankSearch = second->defaultBankSearch = [] { return juce::File(); };
        return std::pair<TembrelAudioProcessor*, TembrelAudioProcessor*> (first, second);
    }();
    return which == 0 ? *made.first : *made.second;
}

juce::MemoryBlock stateOf (TembrelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void checkInRange (TembrelAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float value = p.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "parameter in its range");
        }
}

void restore (const void* block, int size)
{
    auto& p = plugin (0);
    const auto before = stateOf (p);
    p.setStateInformation (block, size);
    checkInRange (p);
    const auto saved = stateOf (p);
    if (saved == before)
        return;
    auto& q = plugin (1);
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    check (stateOf (q) == saved, "a restored state saves the same block");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1000000)
        return 0;
    restore (data, (int) size);

    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) size);
    block.write (data, size);
    block.writeByte (0);
    restore (block.getData(), (int) block.getDataSize());
    return 0;
}
