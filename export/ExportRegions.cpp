/*
 * Thins dense pitch-bend movements: the events are copied in order, and a run of bends that begins
 * on a note start shrinks to one event. Bends that begin elsewhere and other controllers pass
 * through one by one.
 */
#include "export/ExportRegions.h"

#include "export/NoteOnsets.h"

#include <algorithm>

ControllerList mergeExportRegions (const ControllerList& events, const NoteList& notes, int ppq)
{
    const int64_t halfBeat = (ppq > 0 ? ppq : 480) / 2;

    const auto starts = noteOnsets (notes);

    ControllerList merged;
    merged.reserve (events.size());
    const auto isBend = [] (const ControllerEvent& e) { return e.controller == ControllerEvent::pitchBendController; };

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        merged.push_back ({ e.tick, e.controller, e.value, 0 });
        if (!isBend (e) || !std::binary_search (starts.begin(), starts.end(), e.tick))
            continue;

        // The run may not reach the next note, whose own bend starts anew.
        const auto next = std::upper_bound (starts.begin(), starts.end(), e.tick);
        const bool bounded = next != starts.end();
        int64_t previous = e.tick;
        size_t j = i + 1;
        size_t lastFolded = i;
        for (; j < events.size(); ++j)
        {
            const auto& f = events[j];
            if (!isBend (f))
                break;
            // The gap is measured from the previous bend, so a run may span more than half a beat:
            // at ppq 480, bends at 0, 200 and 400 fold into one at 0.
            if (f.tick < previous || (int64_t) f.tick - previous > halfBeat || (bounded && f.tick >= *next))
                break;
            previous = f.tick;
            lastFolded = j;
        }
        merged.back().value = events[lastFolded].value;
        i = lastFolded;
    }
    return merged;
}
