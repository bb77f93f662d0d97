#pragma once

// What the refinement passes share during one call of the part writer: the
// section spans, the doubling context and what climax preparation leaves for
// the passes after it.

#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterState.h"

#include <cstdint>
#include <vector>

struct SectionSpan
{
    int32_t start = 0;
    int32_t end = 0; // start of the bar after the section
    int32_t level = 1;
    int32_t firstBar = 0;
    int32_t bars = 0;
};

// What doubleMelody reads and writes: the part lists (part 16 is the melody),
// the bar map and ppq.
struct DoublingContext
{
    std::vector<NoteList>* parts = nullptr;
    const BarMap* barMap = nullptr;
    int32_t ppq = 480;
};

struct RefinementState
{
    explicit RefinementState (PartWriterState& writer);

    PartWriterState& w;
    std::vector<SectionSpan> spans; // one per section, built by step 3
    DoublingContext doubling;
    int32_t lastBarStart = 0; // most windows stop here: the last bar is the final chord's

    // The silent bar before the climax, and the quiet section starts right
    // after a loud one.
    int32_t grandPauseStart = -1;
    int32_t grandPauseEnd = -1;
    std::vector<int32_t> subitoTicks;

    NoteList& part (int index) { return w.parts[(size_t) index]; }
    const NoteList& melody() const { return w.parts[(size_t) melodyGuidePart]; }
};

// A span's window: [start, min(end, last bar start)); start == end when empty.
struct TickWindow
{
    int32_t from = 0;
    int32_t to = 0;
    bool empty() const { return to <= from; }
};

TickWindow spanWindow (const RefinementState& r, const SectionSpan& span);
bool spanHasSolo (const RefinementState& r, size_t spanIndex);
// A span at level 1 or 2 with a window that is not empty.
bool isPlayedNormalOrLoud (const RefinementState& r, const SectionSpan& span);
std::vector<SectionSpan> buildSectionSpans (const FormPlan& plan, const BarMap& barMap);
