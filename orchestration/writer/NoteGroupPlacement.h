#pragma once

#include "model/Note.h"

#include <cstdint>

// Appends the group shifted by base, base - 12 or base + 12, whichever leaves
// the fewest notes outside [lowest, highest]; a note still outside is left
// out when drop is set and folded into the range otherwise. Empties the group.
void placeNoteGroupInRange (NoteList& group, int32_t base, int32_t lowest, int32_t highest, bool drop, NoteList& out);
