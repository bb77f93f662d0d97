#pragma once

#include "model/Note.h"

#include <vector>

// Which guide notes each note of a part meets, found in one sweep over both
// in start order, so that long pieces cost their length and not its square.
// A note overlaps another when each starts before the other ends.

// For each note of the part (in its list order), the index in the guide of
// the guide's first note in list order that overlaps it within `within`
// semitones; -1 when none does.
std::vector<int> firstCloseGuideNotes (const NoteList& part, const NoteList& guide, int within);

// For each note of the part, whether any guide note overlaps it.
std::vector<char> overlapsAnyGuideNote (const NoteList& part, const NoteList& guide);
