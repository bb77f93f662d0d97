#pragma once

// Plans, parts and controller queries the performance tests build on.

#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/performance/PerformanceContext.h"
#include "orchestration/pipeline/GenerationStages.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace cantabel::test
{
// Sections of 4/4 at one tempo, no closing ritardando, every section
// marked with the dynamics given (0 automatic).
inline FormPlan steadyPlan (std::vector<std::pair<int, int>> barsAndLevels, int dynamics = 0)
{
    auto plan = planOf (std::move (barsAndLevels));
    plan.fixedTempo = true;
    plan.endingKind = 1;
    for (auto& s : plan.sections)
        s.dynamics = dynamics;
    return plan;
}

inline Note notePlayed (int pitch, int start, int length, int velocity, int part)
{
    Note n = noteOf (pitch, start, length, part);
    n.velocity = velocity;
    return n;
}

// The context of a call at 480 ticks a quarter in 4/4, phrase arcs without a guide.
inline PerformanceContext contextFor (const FormPlan& plan, int tempo, Style style = 0, int denominator = 4)
{
    auto c = buildPerformanceContext (style, plan, 480, 4, tempo, denominator);
    setPhraseArcs (c, nullptr);
    return c;
}

struct Rendered
{
    std::vector<NoteList> parts;
    std::vector<ControllerList> controllers;
};

inline Rendered render (std::vector<NoteList> parts, const FormPlan& plan, int tempo, Style style = 0,
                        std::array<int32_t, partCount> articulations = {}, int ppq = 480)
{
    Rendered r;
    r.controllers = renderPerformance (parts, style, plan, ppq, 4, tempo, 4, articulations);
    r.parts = std::move (parts);
    return r;
}

// Forty-five empty parts with the given notes placed by their part index.
inline std::vector<NoteList> partsWith (const NoteList& notes, size_t count = partCount)
{
    std::vector<NoteList> parts (count);
    for (const auto& n : notes)
        parts[(size_t) n.part].push_back (n);
    return parts;
}

inline ControllerList ofKind (const ControllerList& events, int kind)
{
    ControllerList out;
    for (const auto& e : events)
        if (e.controller == kind)
            out.push_back (e);
    std::stable_sort (out.begin(), out.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    return out;
}

// The value in force at the tick: that of the last event at or before it; -1 before the first.
inline int valueAt (const ControllerList& ofOneKind, int tick)
{
    int value = -1;
    for (const auto& e : ofOneKind)
        if (e.tick <= tick)
            value = e.value;
    return value;
}
} // namespace cantabel::test
