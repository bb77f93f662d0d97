#pragma once

#include "model/Note.h"

#include <cstdint>

// The tick where the last of the notes ends; 0 for none.
int64_t notesEnd (const NoteList& notes);

// The notes by start, keeping at each start tick only the highest one (the
// first of equal pitches): the line a listener follows through chords.
NoteList topNoteLine (const NoteList& notes);

// Of a line sorted by start, every note reaching past the next one's start
// ends there (never shorter than 1 tick).
void cutAtNextStart (NoteList& line);
