#pragma once

// A part-writer state built by hand, for writers and passes tested on their
// own: the plan's bar map, the chords voiced, the line already in part 16.

#include "harmony/ChordVoicing.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/PartWriterState.h"

#include <utility>
#include <vector>

namespace cantabel::test
{
// Bar-long chords over the plan alternating C and G major, so the tonic and
// the dominant lie in every chord.
inline ChordList tonicDominantBars (const FormPlan& plan)
{
    const BarMap map = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    for (size_t b = 0; b < map.barStarts.size(); ++b)
        chords.push_back (chordOf (b % 2 == 0 ? 0 : 7, map.barStarts[b], map.barLengths[b]));
    return chords;
}

inline NoteList startingIn (const NoteList& notes, int from, int to)
{
    NoteList out;
    for (const auto& n : notes)
        if (n.start >= from && n.start < to)
            out.push_back (n);
    return out;
}

inline PartWriterState writerStateFor (Style style, const FormPlan& plan, ChordList chords, NoteList line, int key = 0)
{
    PartWriterState s;
    s.style = style;
    s.key = key;
    s.plan = plan;
    s.ppq = 480;
    s.barMap = buildBarMap (plan, 480, 4, 4);
    for (auto& n : line)
        n.part = 16;
    s.melody.notes = line;
    s.chords = std::move (chords);
    s.parts.assign (45, {});
    s.parts[16] = std::move (line);
    s.voicings = voiceChords (s.chords, s.parts[16], style != 0, style == 4, {}, false);
    s.chordNoteCounts.assign (45, 0);
    return s;
}
} // namespace cantabel::test
