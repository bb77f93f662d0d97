#pragma once

#include "model/Note.h"

#include <cstdint>
#include <vector>

// Per part, one flag per bar: the part doubles the melody guide there.
using ForegroundBits = std::vector<std::vector<bool>>;

// Marks the bars where a part plays at least 60 % of the melody's notes
// (same pitch class, onset within an eighth of a beat).
ForegroundBits foregroundWindows (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts, int ppq);
// Whether the note starts in a bar where its part doubles the melody.
bool inForegroundWindow (const Note& note, int part, const ForegroundBits& bits, const std::vector<int32_t>& barStarts);
// The orchestra without its melody: the guide emptied and every part's
// notes in the bars where it doubles the melody left out.
std::vector<NoteList> withoutMelodyDoublings (const std::vector<NoteList>& parts, const std::vector<int32_t>& barStarts,
                                              int ppq);
