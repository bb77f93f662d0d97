#include "orchestration/score/ControllerTidy.h"

#include <algorithm>

void tidyControllerEvents (ControllerList& events, bool dropRepeats)
{
    const auto before = [] (const ControllerEvent& a, const ControllerEvent& b)
    {
        if (a.controller != b.controller)
            return a.controller < b.controller;
        if (a.part != b.part)
            return a.part < b.part;
        return a.tick < b.tick;
    };
    // Long performance lists mostly arrive in order already.
    if (!std::is_sorted (events.begin(), events.end(), before))
        std::stable_sort (events.begin(), events.end(), before);
    // In place, in one pass: an event is settled once the next one lies at
    // another tick (a later event at the same tick replaces it); a settled
    // event repeating the value before it goes when repeats are dropped.
    const auto sameSlot = [] (const ControllerEvent& a, const ControllerEvent& b)
    { return a.controller == b.controller && a.part == b.part; };
    size_t kept = 0;
    auto settle = [&] (const ControllerEvent& e)
    {
        if (dropRepeats && kept > 0 && sameSlot (events[kept - 1], e) && events[kept - 1].value == e.value)
            return;
        events[kept++] = e;
    };
    if (events.empty())
        return;
    auto pending = events.front();
    for (size_t r = 1; r < events.size(); ++r)
    {
        const auto e = events[r];
        if (sameSlot (pending, e) && pending.tick == e.tick)
        {
            pending = e;
            continue;
        }
        settle (pending);
        pending = e;
    }
    settle (pending);
    events.resize (kept);
}
