#include "sound/PartRenderPool.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
// The caller's rounding and denormal modes, which the threads copy.
intptr_t floatMode()
{
#if defined(__SSE__) || defined(_M_X64)
    return (intptr_t) _mm_getcsr();
#elif defined(__aarch64__)
    intptr_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
#else
    return 0;
#endif
}

void setFloatMode ([[maybe_unused]] intptr_t mode)
{
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr ((unsigned int) mode);
#elif defined(__aarch64__)
    asm volatile("msr fpcr, %0" : : "ri"(mode));
#endif
}
} // namespace

PartRenderPool::PartRenderPool (int threads)
{
    for (int i = 1; i < threads; ++i)
        workers.emplace_back ([this] { work(); });
}

PartRenderPool::~PartRenderPool()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : workers)
        t.join();
}

void PartRenderPool::takeTasks()
{
    for (int i = nextTask.fetch_add (1); i < taskCount; i = nextTask.fetch_add (1))
        (*current) (i);
}

void PartRenderPool::run (int count, const std::function<void (int)>& task)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = &task;
        taskCount = count;
        fpMode = floatMode();
        nextTask.store (0);
        busyWorkers = (int) workers.size();
        ++generation;
    }
    wake.notify_all();
    takeTasks();
    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [this] { return busyWorkers == 0; });
    current = nullptr;
}

void PartRenderPool::work()
{
    uint64_t seen = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
            setFloatMode (fpMode);
        }
        takeTasks();
        bool last = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            last = --busyWorkers == 0;
        }
        if (last)
            finished.notify_one();
    }
}
