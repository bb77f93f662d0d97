#pragma once

#include "processor/CantabelProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace cantabel::fuzz
{
// A property that does not hold: the message names it and libFuzzer keeps
// the input that broke it.
[[noreturn]] void fail (const char* what);
inline void check (bool holds, const char* what)
{
    if (!holds)
        fail (what);
}

// HOME, the XDG folders and the system data folders in a fresh temporary
// folder: no bank is found at start, and nothing of the user's is read or
// written. Also starts the message manager on the calling thread.
void isolate();

// Two instances of a plug-in for the whole run. The framework keeps its timer
// thread in a list made on first use; made after the framework's initialiser
// it would go before it at exit and the initialiser would free it again, so
// the list is made first.
template <typename Plugin, typename... Args> Plugin& pluginPair (int which, Args... args)
{
    static const bool listFirst = []
    {
        juce::DeletedAtShutdown::deleteAll();
        return true;
    }();
    (void) listFirst;
    isolate();
    static Plugin first (args...), second (args...);
    return which == 0 ? first : second;
}

// A host hands the state to the first instance: what it then saves restores
// in the second to the same bytes. checkInRange sees the first after reading.
template <typename Plugin, typename Check>
void checkStateRoundTrip (Plugin& p, Plugin& q, const void* data, int size, Check&& checkInRange)
{
    p.setStateInformation (data, size);
    checkInRange (p);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    q.getStateInformation (again);
    check (again == saved, "a saved state restores to the same bytes");
}

// One processor for the whole run, and a second one that reads what the
// first one writes.
CantabelProcessor& processor();
CantabelProcessor& reader();

// The project as its file holds it.
juce::String projectXml (CantabelProcessor& p);

// A file of this process's own scratch folder, in memory when /dev/shm is there.
juce::File scratchFile (const char* name);
juce::File writeScratch (const char* name, const uint8_t* data, size_t size);

// What every read promises: each value inside its range.
void checkProjectInRange (CantabelProcessor& p);
// A project read back from what it writes writes the same text again. A
// state that no read made (a fresh import) is compared after one pass:
// the reader supplies what such a state leaves out.
void checkProjectRoundTrip (CantabelProcessor& p, bool stateFromARead = true);
} // namespace cantabel::fuzz
