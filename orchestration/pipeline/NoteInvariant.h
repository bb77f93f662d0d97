#pragma once

// What every stage of a generation must keep true of every note: pitch
// 0..127, length at least 1, velocity 1..127, start at least 0, and the part
// index of the list the note is in.

#include "model/Note.h"

#include <string>
#include <vector>

// Empty when every note keeps it; otherwise the first note that does not,
// as "part 3 note 7: velocity 0".
std::string noteInvariantViolation (const std::vector<NoteList>& parts);
std::string noteInvariantViolation (const NoteList& notes, int part);
