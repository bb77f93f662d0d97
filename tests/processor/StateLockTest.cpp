/*
 * Checks a lock that one thread may take repeatedly and that counts how deep the calling thread is
 * in it. Scoped guards and bare enter and exit calls are both used, and another thread gets in
 * only after the outermost release. Depths are kept per lock and per thread.
 */
#include "processor/StateLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (StateLock, ReentrantOnOneThread)
{
    StateLock lock;
    {
        const StateLock::Scoped outer (lock);
        EXPECT_EQ (lock.depth(), 1);
        {
            const StateLock::Scoped inner (lock);
            EXPECT_EQ (lock.depth(), 2);
        }
        EXPECT_EQ (lock.depth(), 1);
    }
    EXPECT_EQ (lock.depth(), 0);
}

TEST (StateLock, ExcludesOtherThreadsUntilOutermostRelease)
{
    StateLock lock;
    std::atomic<int> stage { 0 };
    std::atomic<bool> otherEntered { false };

    std::thread other ([&] {
        while (stage.load() < 1)
            std::this_thread::yield();
        const StateLock::Scoped sl (lock);
        EXPECT_EQ (lock.depth(), 1); // depth is this thread's own
        otherEntered = true;
    });

    lock.enter();
    lock.enter();
    // Set after both enters, so the other thread cannot take the lock first; the pause then gives
    // it time to reach the lock and wait.
    stage = 1;
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    lock.exit();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (otherEntered.load()); // still held at depth 1
    lock.exit();
    other.join();
    EXPECT_TRUE (otherEntered.load());
    EXPECT_EQ (lock.depth(), 0);
}

TEST (StateLock, TwoLocksKeepSeparateDepths)
{
    StateLock a, b;
    const StateLock::Scoped sa (a);
    EXPECT_EQ (b.depth(), 0);
    {
        const StateLock::Scoped sb (b);
        EXPECT_EQ (a.depth(), 1);
        EXPECT_EQ (b.depth(), 1);
    }
    EXPECT_EQ (b.depth(), 0);
}

TEST (StateLock, UnbalancedExitIsIgnored)
{
    StateLock lock;
    lock.exit();
    // The count stays at 0 instead of dropping to -1, so the next entry is counted as 1.
    EXPECT_EQ (lock.depth(), 0);
    const StateLock::Scoped sl (lock);
    EXPECT_EQ (lock.depth(), 1);
}
