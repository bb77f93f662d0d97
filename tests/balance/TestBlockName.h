#pragma once

#include "platform/SharedMemory.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace cantabel::test
{
// A block name no other test process uses; the name is removed at the end.
class TestBlockName
{
public:
    TestBlockName() : name ("/cantabel-test-" + std::to_string (::getpid()) + "-" + std::to_string (next()++)) {}
    ~TestBlockName() { platform::SharedMemory::remove (name); }

    const std::string name;

private:
    static std::atomic<int>& next()
    {
        static std::atomic<int> counter{ 0 };
        return counter;
    }
};
} // namespace cantabel::test
