/*
 * Checks how rising pitch-bend ramps that begin on a note's onset are reduced to one event at the
 * onset with the ramp's last value. Falling, flat, overlong and off-onset runs have to come back
 * unchanged, as do other controllers.
 */
#include "processor/IntonationCollapse.h"

#include <gtest/gtest.h>

namespace
{
ControllerList intonation (std::vector<std::pair<int, int>> tickValues)
{
    ControllerList list;
    for (auto [tick, value] : tickValues)
        list.push_back ({ tick, ControllerEvent::pitchBendController, value, 3 });
    return list;
}

NoteList onsets (std::vector<int> starts)
{
    NoteList notes;
    for (int s : starts)
    {
        Note n;
        n.start = s;
        notes.push_back (n);
    }
    return notes;
}
} // namespace

TEST (IntonationCollapse, RisingRampsOnOnsetsBecomeOneEvent)
{
    struct Case
    {
        const char* what;
        ControllerList events;
        NoteList notes;
        ControllerList expected;
    };
    // With onsets at 0 and 60 the first run ends at tick 30 with value 50, and the second starts
    // at 60 and ends on 64.
    const auto ramp = intonation ({ { 0, 40 }, { 30, 50 }, { 60, 60 }, { 90, 64 } });
    const std::vector<Case> cases = {
        { "one note", ramp, onsets ({ 0 }), intonation ({ { 0, 64 } }) },
        { "a second onset splits the ramp", ramp, onsets ({ 0, 60 }), intonation ({ { 0, 50 }, { 60, 64 } }) },
        { "falling ramps stay", intonation ({ { 0, 70 }, { 30, 66 }, { 60, 64 } }), onsets ({ 0 }),
          intonation ({ { 0, 70 }, { 30, 66 }, { 60, 64 } }) },
        { "off an onset stays", ramp, onsets ({ 10 }), ramp },
        { "beyond half a beat stays", intonation ({ { 0, 40 }, { 241, 60 } }), onsets ({ 0 }),
          intonation ({ { 0, 40 }, { 241, 60 } }) },
        { "a flat run does not rise", intonation ({ { 0, 50 }, { 20, 50 } }), onsets ({ 0 }),
          intonation ({ { 0, 50 }, { 20, 50 } }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (collapseIntonationRamps (c.events, c.notes, 480), c.expected) << c.what;
}

TEST (IntonationCollapse, OtherKindsAndOrderAreKept)
{
    // The input is out of order and the result is sorted by tick; at tick 0 controller 11 stays
    // ahead of the bend, as given. A ppq of 0 must not shrink the half-beat limit to nothing, so
    // the 30-tick ramp still collapses.
    ControllerList events = { { 30, 128, 50, 3 }, { 0, 11, 90, 3 }, { 0, 128, 40, 3 }, { 20, 1, 70, 3 } };
    const ControllerList expected = { { 0, 11, 90, 3 }, { 0, 128, 50, 3 }, { 20, 1, 70, 3 } };
    EXPECT_EQ (collapseIntonationRamps (events, onsets ({ 0 }), 0), expected);
    EXPECT_TRUE (collapseIntonationRamps ({}, onsets ({ 0 }), 480).empty());
}
