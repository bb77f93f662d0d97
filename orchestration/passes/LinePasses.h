#pragma once

// The line passes the refinement frame runs itself; the others run right
// after the chord loop (PartWriterStages.h).

#include "form/Style.h"
#include "harmony/Chord.h"
#include "model/Note.h"
#include "orchestration/writer/PartWriterState.h"

#include <vector>

// No other part sounds a suspension's note of resolution as it starts.
void avoidDoubledResolutions (std::vector<NoteList>& parts, const ChordList& chords,
                              const std::vector<SuspensionRecord>& suspensions, Style style);

// The pitch moved by scale steps in the key's scale; a pitch outside the
// scale moves from the degree just below it and keeps its distance to it.
int32_t scaleStep (const std::vector<int32_t>& scale, int32_t key, int32_t pitch, int32_t steps);

// Index of the first note ending exactly at the tick; -1 when none.
int noteEndingAt (const NoteList& part, int32_t tick);
