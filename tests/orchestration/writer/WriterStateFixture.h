#pragma once

// A part-writer state built by hand, for writers and passes tested on their
// own: the plan's bar map, the chords voiced, the line already in part 16.

#include "harmony/ChordVoicing.h"
#include "orchestration/writer/PartWriterState.h"

#include <utility>

namespace cantabel::test
{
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
