#include "orchestration/score/ControllerTidy.h"

#include <algorithm>

void tidyControllerEvents (ControllerList& events, bool dropRepeats)
{
    std::stable_sort (events.begin(), events.end(),
                      [] (const ControllerEvent& a, const ControllerEvent& b)
                      {
                          if (a.controller != b.controller)
                              return a.controller < b.controller;
                          if (a.part != b.part)
                              return a.part < b.part;
                          return a.tick < b.tick;
                      });
    ControllerList kept;
    kept.reserve (events.size());
    for (const auto& e : events)
    {
        if (!kept.empty() && kept.back().controller == e.controller && kept.back().part == e.part &&
            kept.back().tick == e.tick)
        {
            kept.back() = e;
            continue;
        }
        kept.push_back (e);
    }
    if (dropRepeats)
    {
        ControllerList out;
        out.reserve (kept.size());
        for (const auto& e : kept)
        {
            if (!out.empty() && out.back().controller == e.controller && out.back().part == e.part &&
                out.back().value == e.value)
                continue;
            out.push_back (e);
        }
        kept.swap (out);
    }
    events.swap (kept);
}
