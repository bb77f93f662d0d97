/*
 * Feeds hand-written controller and note lists to mergeExportRegions and checks which pitch bends
 * it folds together. Each table case is reduced to tick, controller and value, and the part is
 * checked apart because the merge resets it to 0. A second test pins how the half-beat limit
 * scales with the division.
 */
#include "export/ExportRegions.h"

#include <gtest/gtest.h>

namespace
{
constexpr int bend = ControllerEvent::pitchBendController;

Note noteAt (int start)
{
    Note n;
    n.start = start;
    return n;
}

struct TickValue
{
    int tick;
    int controller;
    int value;
    bool operator== (const TickValue&) const = default;
};

// Drops the part so the expected lists need not carry it. The order is kept, so the comparison
// also checks the order of the output.
std::vector<TickValue> simplified (const ControllerList& events)
{
    std::vector<TickValue> out;
    for (const auto& e : events)
        out.push_back ({ e.tick, e.controller, e.value });
    return out;
}
} // namespace

TEST (ExportRegions, FoldsBendRunsThatStartOnANote)
{
    struct Case
    {
        const char* name;
        ControllerList events;
        NoteList notes;
        std::vector<TickValue> expected;
    };
    // At division 480 half a beat is 240 ticks. In the second case the gap from 480 to 720 is
    // exactly 240 and still folds, giving 62 at 480; 720 to 1000 is 280, so the bend at 1000
    // stands alone. A folded run keeps its first tick and its last value.
    const Case cases[] = {
        { "run at a note start folds into its first event",
          { { 480, bend, 60, 3 }, { 600, bend, 62, 3 }, { 720, bend, 64, 3 } },
          { noteAt (480) },
          { { 480, bend, 64 } } },
        { "a gap over half a beat ends the run",
          { { 480, bend, 60, 3 }, { 720, bend, 62, 3 }, { 1000, bend, 66, 3 } },
          { noteAt (480) },
          { { 480, bend, 62 }, { 1000, bend, 66 } } },
        { "the next note start ends the run",
          { { 0, bend, 60, 0 }, { 100, bend, 61, 0 }, { 200, bend, 70, 0 }, { 300, bend, 71, 0 } },
          { noteAt (0), noteAt (200) },
          { { 0, bend, 61 }, { 200, bend, 71 } } },
        { "bends off a note start stay",
          { { 10, bend, 60, 0 }, { 20, bend, 61, 0 } },
          { noteAt (0) },
          { { 10, bend, 60 }, { 20, bend, 61 } } },
        { "other controllers pass through and break a run",
          { { 0, 11, 90, 0 }, { 0, bend, 60, 0 }, { 50, 1, 30, 0 }, { 60, bend, 61, 0 } },
          { noteAt (0) },
          { { 0, 11, 90 }, { 0, bend, 60 }, { 50, 1, 30 }, { 60, bend, 61 } } },
        { "no notes: nothing folds",
          { { 0, bend, 60, 0 }, { 10, bend, 61, 0 } },
          {},
          { { 0, bend, 60 }, { 10, bend, 61 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto merged = mergeExportRegions (c.events, c.notes, 480);
        EXPECT_EQ (simplified (merged), c.expected);
        for (const auto& e : merged)
            EXPECT_EQ (e.part, 0); // the caller sets it
    }
}

TEST (ExportRegions, HalfBeatFollowsTheDivision)
{
    // The bends lie 96 ticks apart. Half of 192 is 96, so they fold; half of 120 is 60, so both
    // stay; the fallback division gives a limit of 240 and they fold again.
    const ControllerList events{ { 0, bend, 60, 0 }, { 96, bend, 70, 0 } };
    EXPECT_EQ (mergeExportRegions (events, { noteAt (0) }, 192).size(), 1u); // exactly half a beat
    EXPECT_EQ (mergeExportRegions (events, { noteAt (0) }, 120).size(), 2u);
    EXPECT_EQ (mergeExportRegions (events, { noteAt (0) }, 0).size(), 1u); // 480 assumed
}
