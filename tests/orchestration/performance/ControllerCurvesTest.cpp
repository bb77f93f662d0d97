/*
 * Checks the controller events written for a performance: which controller numbers a part gets, at
 * which ticks and with what values. Most tests send notes and a plan through the render fixture
 * and, where ticks matter, measure against the notes it returns, since rendering can move them.
 * Where a stage is called directly, a context is built first; the curve stages then also need a
 * prepared part and notes that already carry an articulation. A bar is 1920 ticks, the curve grid
 * steps by 120, and a bend of 64 means no detuning.
 */
#include "form/SectionRoles.h"
#include "model/NoteLine.h"
#include "orchestration/performance/ControllerPass.h"
#include "orchestration/performance/PerformanceFixtures.h"
#include "orchestration/performance/PerformanceStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace cantabel::test;

namespace
{
// A line of the part: held notes a bar apart with a leap between some.
NoteList lineOf (int part, int pitch, int bars, int length = 1440, int from = 1920)
{
    // Pitches cycle through pitch, pitch + 5 and pitch + 10, then fall back by 10, so a pitch
    // returns after three bars. The default length of 1440 leaves a quarter's rest before the next
    // note; a length above 1920 makes neighbours overlap.
    NoteList notes;
    for (int b = 0; b < bars; ++b)
        notes.push_back (notePlayed (pitch + (b % 3) * 5, from + b * 1920, length, 90, part));
    return notes;
}

// A set drops order and repeats, so a comparison tells which controllers occur but not how often.
// A part without events gives an empty set.
std::set<int> kindsOf (const ControllerList& events)
{
    std::set<int> kinds;
    for (const auto& e : events)
        kinds.insert (e.controller);
    return kinds;
}

// Notes with their articulation set, as the controller pass receives them.
NoteList articulated (NoteList notes)
{
    // The stages called directly do not run behind the pass that chooses articulations, so the
    // code has to be filled in here.
    for (auto& n : notes)
        n.articulation = articulationNormal;
    return notes;
}
} // namespace

TEST (ControllerCurves, EachClassWritesItsKinds)
{
    // The kinds are the complete set for the part: a missing controller fails the comparison just
    // as an extra one does.
    struct Case
    {
        int part;
        std::set<int> kinds;
    };
    const Case cases[] = {
        { 11, { 1, 11, 21, 128 } },
        { 0, { 1, 11, 21, 128 } },
        { 2, { 1, 11, 128 } },
        { 5, { 1, 11, 21, 128 } },
        { 7, { 1, 11, 128 } },
        { 8, { 1, 11 } },
        { 10, { 1, 11 } },
        { 9, { 1, 11 } },
        { 16, { 1, 11, 21 } },
        { 24, { 11 } },
        { 30, { 11 } },
        { 23, { 1, 11, 21, 128 } },
    };
    // All the parts play in one render, twelve bars each from bar 1, so a part that wrote into
    // another's list would show up in the kinds or in the part number of an event.
    NoteList notes;
    for (const auto& c : cases)
        for (const auto& n : lineOf (c.part, 48, 12))
            notes.push_back (n);
    const auto out = render (partsWith (notes), steadyPlan ({ { 8, 1 }, { 8, 2 } }), 110, 8);
    for (const auto& c : cases)
    {
        const auto& events = out.controllers[(size_t) c.part];
        EXPECT_EQ (kindsOf (events), c.kinds) << c.part;
        // The ranges differ by kind. Controllers 1 and 11 must not fall to 0, 21 may, and 128 is
        // centred on 64 and may move 20 either way, from 44 to 84. The number 128 lies above the
        // MIDI controller range of 0 to 127, so it cannot collide with a real one.
        for (const auto& e : events)
        {
            EXPECT_EQ (e.part, c.part);
            EXPECT_GE (e.tick, 0);
            if (e.controller == 1 || e.controller == 11)
                EXPECT_TRUE (e.value >= 1 && e.value <= 127) << c.part;
            else if (e.controller == 21)
                EXPECT_TRUE (e.value >= 0 && e.value <= 127) << c.part;
            else
                EXPECT_LE (std::abs (e.value - 64), 20) << c.part;
        }
    }
}

TEST (ControllerCurves, PercussionGetsOneExpressionValuePerBarItPlays)
{
    struct Case
    {
        const char* what;
        FormPlan plan;
        int firstBar, lastBar;
        std::vector<int> bars;
    };
    const Case cases[] = {
        { "bars 3 to 5", steadyPlan ({ { 8, 1 } }), 3, 5, { 3, 4, 5 } },
        { "one bar", steadyPlan ({ { 2, 1 }, { 2, 2 } }), 2, 2, { 2 } },
        { "sections without bars: no intensity curve", planOf ({ { 0, 1 }, { 0, 1 }, { 0, 1 } }), 1, 1, { 1 } },
    };
    for (const auto& c : cases)
    {
        const auto context = contextFor (c.plan, 120);
        NoteList notes;
        for (int t = c.firstBar * 1920; t < (c.lastBar + 1) * 1920; t += 480)
            notes.push_back (notePlayed (36, t + 7, 240, 100, 24));
        const auto events = percussionExpression (context, notes, 24);
        // The expected value is taken from the same intensity curve, indexed by bar. Sections
        // without bars give an empty curve, which must not be indexed; the middle intensity of 0.5
        // stands in, and 70 + 50 * 0.5 gives 95.
        const auto curve = formIntensityCurve (c.plan, 0);
        ASSERT_EQ (events.size(), c.bars.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto bar = (size_t) c.bars[i];
            EXPECT_EQ (events[i].tick, (int) bar * 1920) << c.what;
            EXPECT_EQ (events[i].controller, 11);
            EXPECT_EQ (events[i].value, std::lround (70 + 50 * (curve.empty() ? 0.5 : curve[bar]))) << c.what;
        }
    }
}

TEST (ControllerCurves, TheGridCoversTheNotesWithAStepEitherSide)
{
    const NoteList notes{ notePlayed (60, 1920, 480, 90, 12), notePlayed (62, 20 * 1920, 480, 90, 12) };
    const auto out = render (partsWith (notes), steadyPlan ({ { 24, 1 } }), 120);
    // The bounds are computed from the rendered notes, because their starts and ends may differ
    // from the written ones.
    const auto& played = out.parts[12];
    const auto events = out.controllers[12];
    for (int kind : { 1, 11, 21 })
    {
        const auto curve = ofKind (events, kind);
        ASSERT_FALSE (curve.empty());
        // Integer division rounds down to the grid after one step is taken off: a start of 1920
        // gives 1800, while 1915 gives 1680.
        EXPECT_EQ (curve.front().tick, (played[0].start - 120) / 120 * 120) << kind;
        // The silence between the two notes must hold no grid events. With ends and starts as
        // written, the first note ends at 2400 and keeps its slots up to 2520, and the second, at
        // 38400, begins its own at 38280. Both limits may carry an event, hence the strict
        // comparisons.
        const int quietFrom = (int) (noteEnd (played[0]) + 120) / 120 * 120;
        const int quietTo = std::max (0, played[1].start - 120) / 120 * 120;
        for (const auto& e : curve)
            EXPECT_FALSE (e.tick > quietFrom && e.tick < quietTo) << kind << " at " << e.tick;
    }

    // The grid holds the slots the notes make active: far into the piece
    // a note costs what it costs at the start.
    const auto context = contextFor (steadyPlan ({ { 4, 1 } }), 120);
    // The same note at tick 0 and at two thousand million. A grid stored from the start of the
    // piece would need more than 16 million slots for the second one.
    auto early = articulated ({ notePlayed (60, 0, 480, 90, 12) });
    auto late = articulated ({ notePlayed (60, 2000000000, 480, 90, 12) });
    const auto earlyPart = preparePart (early, 12, 0, 480);
    const auto latePart = preparePart (late, 12, 0, 480);
    const ControllerPass earlyPass (context, earlyPart, early, 12);
    const ControllerPass latePass (context, latePart, late, 12);
    EXPECT_EQ (latePass.owners.size(), earlyPass.owners.size() + 1); // slot 0 lies one step before the first
    EXPECT_LE (latePass.owners.size(), 8u);
}

// Adding start and length in 32 bits would overflow here: the note at top - 100 with length 1000
// would end at 2147484547, which is 900 past the largest value. Ends therefore have to be computed
// in a wider type and ticks limited before they are stored.
TEST (ControllerCurves, NotesAtTheEndOfTheTickRangeStayInRange)
{
    const int top = std::numeric_limits<int32_t>::max();
    const NoteList notes{ notePlayed (72, top - 100, 1000, 90, 1), notePlayed (60, 2000000000, 480, 90, 12),
                          notePlayed (40, top - 10, 5000, 90, 24) };
    const auto out = render (partsWith (notes), steadyPlan ({ { 4, 1 } }), 120, 8);
    for (int part : { 1, 12, 24 })
    {
        ASSERT_EQ (out.parts[(size_t) part].size(), 1u);
        const auto& n = out.parts[(size_t) part][0];
        EXPECT_GE (n.start, 0);
        EXPECT_GE (n.length, 1);
        const auto& events = out.controllers[(size_t) part];
        EXPECT_EQ (events.empty(), part == 24) << "percussion past the bars gets no bar value";
        // The limit on the count catches a curve filled in from the start of the piece, and the
        // lower bound on the ticks catches values that wrapped round to negative.
        EXPECT_LT (events.size(), 200u) << part;
        for (const auto& e : events)
            EXPECT_GE (e.tick, part == 24 ? 0 : 1900000000) << part;
    }
    // The return to pitch normally comes one tick after the last note. There is no later tick
    // here, so it has to land on the last one that can be represented.
    const auto bends = ofKind (out.controllers[1], 128);
    ASSERT_FALSE (bends.empty());
    EXPECT_EQ (bends.back().tick, top);
    EXPECT_EQ (bends.back().value, 64);
}

TEST (ControllerCurves, BrassDynamicsStayWithinTheirCaps)
{
    // The same part is tried at two pitches, since its cap depends on the register: at pitch 30 it
    // stays at 100 or below, at 40 it may go up to 127.
    struct Case
    {
        int part;
        int pitch;
        int atMost; // within the notes
        bool exceeds100;
    };
    for (const auto& c : { Case{ 7, 30, 100, false }, Case{ 7, 40, 127, true }, Case{ 5, 55, 100, false } })
    {
        NoteList notes;
        for (int b = 0; b < 14; ++b)
            notes.push_back (notePlayed (c.pitch, 1920 + b * 1920, 1800, 110, c.part));
        const auto out = render (partsWith (notes), steadyPlan ({ { 16, 2 } }, 6), 120, 8);
        const auto dynamics = ofKind (out.controllers[(size_t) c.part], 1);
        // From the note's start to its last grid slot: after it the curve
        // ramps towards the unheld value beyond the note.
        int highest = 0;
        for (const auto& e : dynamics)
            for (const auto& n : out.parts[(size_t) c.part])
                if (e.tick >= n.start && e.tick <= noteEnd (n) / 120 * 120)
                    highest = std::max (highest, e.value);
        EXPECT_LE (highest, c.atMost) << c.part << "/" << c.pitch;
        // The upper bound alone would also pass for a curve that is simply quiet. Asking whether
        // the peak goes above 100 shows that the higher register really uses its extra room.
        EXPECT_EQ (highest > 100, c.exceeds100) << c.part << "/" << c.pitch;
    }
}

TEST (ControllerCurves, VibratoDepthByPart)
{
    // The two numbers bracket the highest value found in the whole curve, not every value: a peak
    // of 9 or 17 fails for part 4, while part 11 has to reach exactly 127.
    struct Case
    {
        int part;
        int lowestMax, highestMax;
    };
    for (const auto& c : { Case{ 4, 10, 16 }, Case{ 44, 10, 16 }, Case{ 11, 127, 127 }, Case{ 6, 15, 27 } })
    {
        // Each note is written 7480 ticks long with the next one 1920 later, so up to four
        // overlap, and a pitch comes back while its earlier note still sounds.
        const auto notes = lineOf (c.part, 50, 10, 4 * 1920 - 200);
        const auto out = render (partsWith (notes), steadyPlan ({ { 4, 1 }, { 40, 2 } }, 6), 100);
        int highest = 0;
        for (const auto& e : ofKind (out.controllers[(size_t) c.part], 21))
            highest = std::max (highest, e.value);
        EXPECT_GE (highest, c.lowestMax) << c.part;
        EXPECT_LE (highest, c.highestMax) << c.part;
    }
}

TEST (ControllerCurves, IntonationScoopsChordsAndReturn)
{
    // Flute notes after a rest of half a beat, trumpet chords, a string line.
    NoteList notes{ notePlayed (72, 1920, 480, 90, 0), notePlayed (79, 1920 + 720, 480, 90, 0),
                    notePlayed (60, 1920, 960, 90, 5) };
    for (int pitch : { 64, 67, 72 })
        notes.push_back (notePlayed (pitch, 3840, 960, 90, 5));
    notes.push_back (notePlayed (62, 5760, 960, 90, 5));
    for (const auto& n : lineOf (11, 62, 6, 960))
        notes.push_back (n);
    const auto out = render (partsWith (notes), steadyPlan ({ { 8, 1 } }), 120);
    const auto context = contextFor (steadyPlan ({ { 8, 1 } }), 120);

    // Each flute note starts 6 cents flat and reaches its offset after 60 ms.
    const auto flute = ofKind (out.controllers[0], 128);
    // Taking the difference cancels the note's own offset and leaves the scoop. At 120 bpm 60 ms
    // is 57.6 ticks, cut to 57, so the rise of 6 must be complete by that tick.
    for (const auto& n : out.parts[0])
        EXPECT_EQ (valueAt (flute, n.start + (int) context.msToTicks (60, n.start)) - valueAt (flute, n.start), 6)
            << n.start;

    // One bend for the whole chord, held until the next note, and no scoop.
    const auto trumpets = ofKind (out.controllers[5], 128);
    const auto& brass = out.parts[5];
    // The indices below rest on this count: 0 is the single note, 1 to 3 are the chord and 4 is
    // the note after it.
    ASSERT_EQ (brass.size(), 5u);
    const int chordStart = brass[1].start, next = brass[4].start;
    // An event exactly one tick before the next note is allowed. It can restate the held value so
    // that the change starts there, and the comparison below checks that the value is still the
    // chord's.
    for (const auto& e : trumpets)
        EXPECT_FALSE (e.tick > chordStart && e.tick < next - 1) << e.tick;
    EXPECT_EQ (valueAt (trumpets, chordStart), valueAt (trumpets, next - 1));

    // Strings detune at onsets but never scoop.
    const auto strings = ofKind (out.controllers[11], 128);
    std::set<int> detuned;
    const auto& line = out.parts[11];
    // Writing i + 1 < size keeps the unsigned arithmetic from wrapping on an empty line and leaves
    // out the last note, which has no successor to bound its window.
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        detuned.insert (valueAt (strings, line[i].start));
        for (const auto& e : strings)
            EXPECT_FALSE (e.tick > line[i].start && e.tick < line[i + 1].start - 1) << e.tick;
    }
    // More than one value proves that the offset varies between onsets; a constant bend would pass
    // the check inside the loop.
    EXPECT_GT (detuned.size(), 1u);

    // Every part returns to pitch one tick after its last note.
    for (int part : { 0, 5, 11 })
    {
        const auto bends = ofKind (out.controllers[(size_t) part], 128);
        const auto end = (int) notesEnd (out.parts[(size_t) part]);
        ASSERT_FALSE (bends.empty());
        EXPECT_EQ (bends.back().value, 64) << part;
        EXPECT_EQ (bends.back().tick, end + 1) << part;
    }
}

// The second render adds a part and lowers the velocities of part 1, and neither may change the
// bends of parts 1 and 2. The offsets must therefore not come from a random sequence shared
// between parts, nor depend on loudness.
TEST (ControllerCurves, IntonationOfAPartIgnoresTheOtherParts)
{
    const auto plan = steadyPlan ({ { 8, 1 } });
    auto notes = lineOf (1, 70, 6, 800);
    for (const auto& n : lineOf (2, 60, 6, 800))
        notes.push_back (n);
    const auto first = render (partsWith (notes), plan, 120);
    for (const auto& n : lineOf (0, 75, 6, 300))
        notes.push_back (n);
    for (auto& n : notes)
        if (n.part == 1)
            n.velocity = 40;
    const auto second = render (partsWith (notes), plan, 120);
    EXPECT_EQ (ofKind (first.controllers[2], 128), ofKind (second.controllers[2], 128));
    EXPECT_EQ (ofKind (first.controllers[1], 128), ofKind (second.controllers[1], 128));
    // Without this, a curve that is the same for every part would satisfy both equalities.
    EXPECT_NE (ofKind (first.controllers[1], 128), ofKind (first.controllers[2], 128));
}

TEST (ControllerCurves, ABrassAttackClearsTheGridUnderItsRamp)
{
    const auto plan = steadyPlan ({ { 4, 1 } });
    const auto context = contextFor (plan, 120);
    auto notes = articulated ({ notePlayed (67, 3840, 1920, 100, 5) });
    const auto part = preparePart (notes, 5, 0, 480);
    const auto parts = partsWith (notes);
    const auto events = partControllerCurves (context, part, notes, parts, 5);
    // 45 ms at 120 bpm is 43.2 ticks, cut to 43, so the ramp runs from 3840 to 3883. The assertion
    // pins the number the window below is built on.
    const int start = 3840, attack = (int) context.msToTicks (45, start);
    ASSERT_EQ (attack, 43);
    const auto dynamics = ofKind (events, 1);
    ControllerList inside;
    bool gridBefore = false;
    for (const auto& e : dynamics)
    {
        gridBefore = gridBefore || e.tick == start - 120;
        // The window is open at 3720 and closed at 3883. The grid slot at 3840 falls on the note's
        // start, so two events there would mean that the grid value was kept beside the ramp's.
        if (e.tick > start - 120 && e.tick <= start + attack)
            inside.push_back (e);
    }
    EXPECT_TRUE (gridBefore) << "the grid value at the window's start stays";
    ASSERT_EQ (inside.size(), 2u);
    EXPECT_EQ (inside[0].tick, start);
    EXPECT_EQ (inside[1].tick, start + attack);
    // The ramp starts at 62 % of the value it reaches, rounded down: 90 gives 55.8 and so 55. A
    // target of 1 would give 0, which the lower limit raises to 1.
    EXPECT_EQ (inside[0].value, std::max (1, (int) std::floor (0.62 * inside[1].value)));
}
