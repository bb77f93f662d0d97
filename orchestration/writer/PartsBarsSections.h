#pragma once

// What the part writer asks of the parts written so far, the bar map and the
// plan's sections.

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "form/Metre.h"
#include "harmony/Chord.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <utility>
#include <vector>

// Pitch of the last note in list order sounding at the tick; -1 when none.
int pitchSoundingAt (const NoteList& part, int tick);
// Index of the first note that starts and lasts exactly as the chord; -1 when none.
int noteOfChord (const NoteList& part, const Chord& chord);

// True for ticks below 1; false on an empty bar map.
bool isBarStart (const BarMap& barMap, int tick);
// The first section whose running bar total passes the bar; the last one past
// the end; 0 without sections.
int sectionIndexOfBar (const FormPlan& plan, int bar);
// 1 past the end or without sections.
int sectionLevelAtBar (const FormPlan& plan, int bar);
// The key moved by the key offset of the section holding the bar.
int sectionTonicAtBar (const FormPlan& plan, int key, int bar);
// sectionLevelAtBar for every bar of the map.
std::vector<int> sectionLevelsByBar (const FormPlan& plan, const BarMap& barMap);
// The section's metre where it sets one, else the melody's.
Metre sectionMeterAtBar (const FormPlan& plan, const Melody& melody, int bar);
// Loud, no sections, past the last section, or a section's first bar or one
// of its last two.
bool isSectionEdgeBar (bool loud, const FormPlan& plan, int bar);

// The melody notes starting inside the bar, in list order, as (ticks after
// the bar start, semitones above the first of them).
std::vector<std::pair<int, int>> barMotif (const NoteList& melody, const BarMap& barMap, int bar);

// The first preferred value the set holds; -1 when none.
int firstInSet (const std::vector<int>& preference, const std::vector<int>& set);

// Stable on the start tick alone, as every sort of a part must be.
void sortByStart (NoteList& notes);
