/*
 * Workers and the caller draw task indices from one shared counter, so a thread with short tasks
 * simply takes more. run() fills the plain fields, then raises generation to release the workers,
 * and returns once busyWorkers is zero. Every worker checks out of every generation, so none still
 * reads those fields when the next run() rewrites them; calls to run() must not overlap.
 */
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

// About a tenth of a millisecond: longer than the gap between two blocks.
constexpr int spinRounds = 4000;

void pause()
{
#if defined(__SSE__) || defined(_M_X64)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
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
        stopping.store (true);
    }
    wake.notify_all();
    for (auto& t : workers)
        t.join();
}

void PartRenderPool::takeTasks()
{
    // Each fetch_add gives an index to one thread only. With 3 tasks and two threads the counter
    // ends at 5, as each thread also draws one index past the end.
    for (int i = nextTask.fetch_add (1); i < taskCount; i = nextTask.fetch_add (1))
        (*current) (i);
}

namespace
{
template <typename Ready> bool spinUntil (Ready ready)
{
    for (int i = 0; i < spinRounds; ++i)
    {
        if (ready())
            return true;
        pause();
    }
    return ready();
}
} // namespace

void PartRenderPool::run (int count, const std::function<void (int)>& task)
{
    current = &task;
    taskCount = count;
    fpMode = floatMode();
    nextTask.store (0);
    // Set before generation rises, or a quick worker's decrement would be overwritten.
    busyWorkers.store ((int) workers.size());
    {
        // Without the lock, a worker between testing ready and sleeping could miss the wake.
        const std::lock_guard<std::mutex> guard (lock);
        generation.fetch_add (1);
    }
    wake.notify_all();
    takeTasks();
    const auto done = [this] { return busyWorkers.load() == 0; };
    if (!spinUntil (done))
    {
        std::unique_lock<std::mutex> guard (lock);
        finished.wait (guard, done);
    }
    current = nullptr;
}

void PartRenderPool::work()
{
    uint64_t seen = 0;
    for (;;)
    {
        const auto ready = [&] { return stopping.load() || generation.load() != seen; };
        if (!spinUntil (ready))
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, ready);
        }
        if (stopping.load())
            return;
        seen = generation.load();
        setFloatMode (fpMode);
        takeTasks();
        // Only the last worker out notifies, under the lock so the caller cannot miss it.
        if (busyWorkers.fetch_sub (1) == 1)
        {
            const std::lock_guard<std::mutex> guard (lock);
            finished.notify_one();
        }
    }
}
