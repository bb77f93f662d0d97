#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that share out the parts of one block in offline
// renders. The caller works too and returns once every part is done; the
// threads take its floating-point mode, so denormals flush alike. Blocks
// follow each other closely, so both sides spin a little before sleeping.
class PartRenderPool
{
public:
    // Threads in all, the caller's included: at least 2.
    explicit PartRenderPool (int threads);
    ~PartRenderPool();

    int threadCount() const { return (int) workers.size() + 1; }
    // Calls task (i) once for every i in [0, count), in any order and on any
    // of the threads.
    void run (int count, const std::function<void (int)>& task);

private:
    void work();
    void takeTasks();

    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    std::atomic<uint64_t> generation{ 0 };
    std::atomic<int> busyWorkers{ 0 };
    std::atomic<bool> stopping{ false };

    const std::function<void (int)>* current = nullptr;
    int taskCount = 0;
    intptr_t fpMode = 0;
    std::atomic<int> nextTask{ 0 };

    PartRenderPool (const PartRenderPool&) = delete;
    PartRenderPool& operator= (const PartRenderPool&) = delete;
};
