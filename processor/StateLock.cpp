#include "processor/StateLock.h"

#include <array>

namespace
{
// A thread rarely holds more than one processor's lock; the fixed table keeps
// the depth bookkeeping free of allocation.
struct DepthEntry
{
    const void* lock = nullptr;
    int depth = 0;
};
thread_local std::array<DepthEntry, 16> depthTable {};
thread_local int overflowDepth = 0;
} // namespace

int& StateLock::depthSlot() const
{
    DepthEntry* freeEntry = nullptr;
    for (auto& e : depthTable)
    {
        if (e.lock == this)
            return e.depth;
        if (freeEntry == nullptr && e.depth == 0)
            freeEntry = &e;
    }
    if (freeEntry != nullptr)
    {
        freeEntry->lock = this;
        return freeEntry->depth;
    }
    return overflowDepth;
}

void StateLock::enter()
{
    auto& d = depthSlot();
    if (++d == 1)
        section.enter();
}

void StateLock::exit()
{
    auto& d = depthSlot();
    if (d <= 0)
        return;
    if (--d == 0)
        section.exit();
}

int StateLock::depth() const
{
    for (const auto& e : depthTable)
        if (e.lock == this)
            return e.depth;
    return 0;
}
