#pragma once

#include "form/BarMap.h"
#include "form/Style.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// The rhythm-section and saxophone lines of the band styles: electric bass,
// guitar comping by style, jazz and Latin saxophone harmony, the funk and
// Latin tenor an octave under the melody and the march band's off-beats,
// flugelhorn pad and baritone doubling. barLevels holds one section level
// per bar.
void writeBandComping (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                       int division, const std::vector<int>& barLevels);

// Length of the bar holding the tick: 1920 for an empty map, the first bar's
// before it and the last bar's after it.
int32_t barLengthAtTick (const BarMap& barMap, int64_t tick);
