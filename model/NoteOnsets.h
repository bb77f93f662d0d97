#pragma once

#include "model/Note.h"

#include <cstdint>
#include <vector>

// The distinct start ticks of the notes, ascending, for binary search.
std::vector<int32_t> noteOnsets (const NoteList& notes);
