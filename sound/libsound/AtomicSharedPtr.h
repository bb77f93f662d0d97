#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace tembrel
{
// A shared pointer that threads load and replace atomically. The lock is a
// flag held only while the pointer is copied or swapped, so a reader never
// sleeps, and the old value is released by the replacing thread outside it.
// (GCC 12's std::atomic<std::shared_ptr> releases its internal lock with
// relaxed order after reading, a race ThreadSanitizer reports.)
template <typename T> class AtomicSharedPtr
{
public:
    AtomicSharedPtr() = default;

    std::shared_ptr<T> load() const
    {
        lock();
        auto copy = value;
        unlock();
        return copy;
    }

    void store (std::shared_ptr<T> next)
    {
        lock();
        value.swap (next);
        unlock();
    }

private:
    void lock() const
    {
        while (flag.test_and_set (std::memory_order_acquire))
            while (flag.test (std::memory_order_relaxed))
            {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#else
                std::this_thread::yield();
#endif
            }
    }

    void unlock() const
    {
        flag.clear (std::memory_order_release);
    }

    mutable std::atomic_flag flag = ATOMIC_FLAG_INIT;
    std::shared_ptr<T> value;

    AtomicSharedPtr (const AtomicSharedPtr&) = delete;
    AtomicSharedPtr& operator= (const AtomicSharedPtr&) = delete;
};
} // namespace tembrel
