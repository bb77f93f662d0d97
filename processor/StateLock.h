#pragma once

#include <juce_core/juce_core.h>

// Recursive lock over the project model. Each thread keeps its own nesting
// depth, and only the outermost enter and exit touch the critical section,
// so a thread that already holds it (the project writer called from the
// host-state save) never blocks on itself.
class StateLock
{
public:
    StateLock() = default;

    void enter();
    void exit();
    // The calling thread's depth in this lock.
    int depth() const;

    class Scoped
    {
    public:
        explicit Scoped (StateLock& l) : lock (l) { lock.enter(); }
        ~Scoped() { lock.exit(); }

    private:
        StateLock& lock;
        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

private:
    int& depthSlot() const;

    juce::CriticalSection section;
    JUCE_DECLARE_NON_COPYABLE (StateLock)
};
