#pragma once

#include "export/ExportSettings.h"
#include "model/Note.h"

// The notes of a part's layer track: a short, quieter staccato note on the
// attacks that call for one (entries, accents, leaps, after short notes)
// and on every note of a fast legato run. The input codes are already
// resolved; the result is in onset order.
NoteList buildLayerNotes (const NoteList& notes, const ExportSettings& settings);
