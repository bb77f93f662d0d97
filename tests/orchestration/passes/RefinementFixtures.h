#pragma once

// Hand-built writer states for the refinement and line-pass tests: 45 empty
// parts over a plan, as the part writer hands them to its passes.

#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/passes/RefinementState.h"
#include "orchestration/writer/PartWriter.h"

#include <vector>

namespace cantabel::test
{
inline PartWriterState refinementState (Style style, const FormPlan& plan, int ppq = 480)
{
    PartWriterState s;
    s.style = style;
    s.plan = plan;
    s.ppq = ppq;
    s.melody.ppq = ppq;
    s.barMap = buildBarMap (plan, ppq, 4, 4);
    s.ranges = partRangeTable ({});
    s.parts.assign (partCount, {});
    s.percussion = defaultPercussionMap();
    return s;
}

inline void addNote (PartWriterState& s, int part, int pitch, int start, int length, int velocity = 90)
{
    Note n = noteOf (pitch, start, length, part);
    n.velocity = velocity;
    s.parts[(size_t) part].push_back (n);
}

// The state as the frame has it after its step 3.
inline RefinementState withSpans (PartWriterState& s)
{
    RefinementState r (s);
    r.spans = buildSectionSpans (s.plan, s.barMap);
    return r;
}

inline std::vector<std::pair<int, int>> spansOf (const NoteList& notes)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : notes)
        out.emplace_back (n.start, n.length);
    return out;
}
} // namespace cantabel::test
