// Host state as a host hands it back: the block as it comes, and the same
// bytes inside a block of the framework's own form, so that the XML reader
// is reached.
#include "FuzzSupport.h"

#include <cstring>

using namespace cantabel::fuzz;

namespace
{
void restore (CantabelProcessor& p, const void* block, int size, int& notified)
{
    const auto before = projectXml (p);
    const int seen = notified;
    p.setStateInformation (block, size);
    if (notified == seen)
    {
        check (projectXml (p) == before, "refused host state leaves the project unchanged");
        return;
    }
    checkProjectInRange (p);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto& second = reader();
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second.getStateInformation (again);
    check (again == saved, "host state restored from what was saved saves the same block");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    static int notified = 0;
    p.onStateChanged = [] { ++notified; };
    if (size > (size_t) std::numeric_limits<int>::max() - 16)
        return 0;
    restore (p, data, (int) size, notified);

    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) size + 1);
    block.write (data, size);
    block.writeByte (0);
    restore (p, block.getData(), (int) block.getDataSize(), notified);
    return 0;
}
