#pragma once

namespace cantabel::test
{
// Counts heap allocations and frees made by the calling thread while it is
// alive. Unavailable (always 0) under sanitizers, which own malloc.
class AllocationProbe
{
public:
    AllocationProbe();
    ~AllocationProbe();
    long count() const;
    static bool available();
};
} // namespace cantabel::test
