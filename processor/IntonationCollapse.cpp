/*
 * Shortens runs of pitch bend events to a single event at the note they lead from. The bend events
 * are indexed in tick order, each run is grown from an event lying on a note onset, and the
 * verdicts are kept in arrays parallel to the input. The result is then copied in the input's own
 * order, so other controllers keep their places.
 */
#include "processor/IntonationCollapse.h"

#include "model/NoteOnsets.h"

#include <algorithm>

ControllerList collapseIntonationRamps (const ControllerList& events, const NoteList& notes, int division)
{
    const auto onsets = noteOnsets (notes);
    // Half a quarter note: at division 480 a ramp may reach 240 ticks past its onset, so bends of
    // 40, 52 and 64 at ticks 0, 120 and 240 become a single 64 at tick 0.
    const int64_t window = std::max (1, (division < 1 ? 480 : division) / 2);

    // Positions of the intonation events in the list, stably by tick.
    std::vector<size_t> ramp;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].controller == ControllerEvent::pitchBendController)
            ramp.push_back (i);
    std::stable_sort (ramp.begin(), ramp.end(),
                      [&events] (size_t a, size_t b) { return events[a].tick < events[b].tick; });

    auto onsetAt = [&onsets] (int32_t tick) { return std::binary_search (onsets.begin(), onsets.end(), tick); };
    // Whether a note starts in (from, to].
    auto onsetWithin = [&onsets] (int32_t from, int32_t to)
    {
        const auto it = std::upper_bound (onsets.begin(), onsets.end(), from);
        return it != onsets.end() && *it <= to;
    };

    std::vector<bool> removed (events.size(), false);
    std::vector<int32_t> newValue (events.size(), 0);
    std::vector<bool> changed (events.size(), false);
    size_t i = 0;
    while (i < ramp.size())
    {
        const auto& g = events[ramp[i]];
        if (!onsetAt (g.tick))
        {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < ramp.size())
        {
            const auto& next = events[ramp[last + 1]];
            if (next.tick <= g.tick || (int64_t) next.tick - g.tick > window)
                break;
            // Equal values keep the ramp going; a drop, or another note starting, ends it.
            if (next.value < events[ramp[last]].value || onsetWithin (g.tick, next.tick))
                break;
            ++last;
        }
        // A run that stays flat is left alone.
        if (last > i && events[ramp[last]].value > g.value)
        {
            newValue[ramp[i]] = events[ramp[last]].value;
            changed[ramp[i]] = true;
            for (size_t k = i + 1; k <= last; ++k)
                removed[ramp[k]] = true;
            i = last + 1;
        }
        else
            ++i;
    }

    ControllerList result;
    result.reserve (events.size());
    for (size_t k = 0; k < events.size(); ++k)
    {
        if (removed[k])
            continue;
        result.push_back (events[k]);
        if (changed[k])
            result.back().value = newValue[k];
    }
    return result;
}
