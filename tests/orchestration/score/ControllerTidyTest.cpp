/*
 * Checks tidyControllerEvents, which sorts controller events in place, keeps one event for each
 * tick of a controller and part, and on request drops repeated values. A table covers the single
 * rules by hand. A second test compares the function with referenceTidy, a plain one-pass version,
 * on many small random lists.
 */
#include "orchestration/score/ControllerTidy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace
{
// The value comes before the controller here, unlike in the event itself, so that the cases can
// leave out controller and part.
ControllerEvent eventOf (int tick, int value, int controller = 11, int part = 3)
{
    return { tick, controller, value, part };
}
} // namespace

TEST (ControllerTidy, OrderSameTickAndRepeats)
{
    struct Case
    {
        const char* what;
        ControllerList in;
        bool dropRepeats;
        ControllerList expected;
    };
    const Case cases[] = {
        { "empty stays empty", {}, true, {} },
        { "the later of one tick wins", { eventOf (10, 40), eventOf (10, 50) }, false, { eventOf (10, 50) } },
        { "repeats dropped",
          { eventOf (0, 64), eventOf (10, 64), eventOf (20, 70), eventOf (30, 70) },
          true,
          { eventOf (0, 64), eventOf (20, 70) } },
        { "repeats kept without the flag",
          { eventOf (0, 64), eventOf (10, 64) },
          false,
          { eventOf (0, 64), eventOf (10, 64) } },
        { "a replacement equal to the value before goes",
          { eventOf (0, 64), eventOf (10, 70), eventOf (10, 64) },
          true,
          { eventOf (0, 64) } },
        { "sorted by controller, part, then tick, stable",
          { eventOf (20, 1, 11, 2), eventOf (0, 2, 1, 5), eventOf (5, 3, 11, 2), eventOf (0, 4, 11, 1) },
          false,
          { eventOf (0, 2, 1, 5), eventOf (0, 4, 11, 1), eventOf (5, 3, 11, 2), eventOf (20, 1, 11, 2) } },
        { "other parts and controllers never count as repeats",
          { eventOf (0, 64, 11, 3), eventOf (10, 64, 11, 4), eventOf (20, 64, 1, 3), eventOf (30, 64, 11, 3) },
          true,
          { eventOf (20, 64, 1, 3), eventOf (0, 64, 11, 3), eventOf (10, 64, 11, 4) } },
    };
    for (const auto& c : cases)
    {
        ControllerList events = c.in;
        tidyControllerEvents (events, c.dropRepeats);
        EXPECT_EQ (events, c.expected) << c.what;
    }
}

namespace
{
// The walk as the tidying is described: one pass that replaces same-tick
// events and drops repeats as it goes.
ControllerList referenceTidy (ControllerList events, bool dropRepeats)
{
    // The sort must be stable: events of one tick keep their input order, and that order decides
    // which of them wins.
    std::stable_sort (events.begin(), events.end(),
                      [] (const ControllerEvent& a, const ControllerEvent& b)
                      { return std::tie (a.controller, a.part, a.tick) < std::tie (b.controller, b.part, b.tick); });
    const auto sameLane = [] (const ControllerEvent& a, const ControllerEvent& b)
    { return a.controller == b.controller && a.part == b.part; };
    ControllerList result;
    for (const auto& e : events)
    {
        if (!result.empty() && sameLane (result.back(), e) && result.back().tick == e.tick)
        {
            // A replacement can become a repeat of the event before it. With 64 at tick 0, then 70
            // and 64 at tick 10, the last 64 replaces 70, equals the 64 at tick 0 and is removed,
            // which leaves one event.
            result.back() = e;
            if (dropRepeats && result.size() >= 2 && sameLane (result[result.size() - 2], e) &&
                result[result.size() - 2].value == e.value)
                result.pop_back();
            continue;
        }
        if (dropRepeats && !result.empty() && sameLane (result.back(), e) && result.back().value == e.value)
            continue;
        result.push_back (e);
    }
    return result;
}
} // namespace

TEST (ControllerTidy, AgreesWithTheOnePassWalkOnRandomLists)
{
    // The fixed seed gives the same lists on each run, so a failing round number can be replayed.
    std::mt19937 random (20261227u);
    for (int round = 0; round < 20000; ++round)
    {
        ControllerList events;
        // Lists of 0 to 11 events over five ticks, two controllers, three values and two parts
        // collide often, which is what brings out the replace and repeat rules. Braces evaluate
        // their items left to right, so the draws keep their order.
        const auto size = random() % 12;
        for (uint32_t i = 0; i < size; ++i)
            events.push_back ({ (int) (random() % 5) * 10, random() % 4 == 0 ? 1 : 11, 64 + (int) (random() % 3),
                                (int) (random() % 2) });
        for (bool drop : { false, true })
        {
            auto tidied = events;
            tidyControllerEvents (tidied, drop);
            ASSERT_EQ (tidied, referenceTidy (events, drop)) << "round " << round << " drop " << drop;
        }
    }
}
