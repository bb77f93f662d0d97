#include "orchestration/score/ControllerTidy.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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
