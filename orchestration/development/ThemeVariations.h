#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "model/Melody.h"
#include "model/Note.h"

// Runs of two to four notes per beat that circle from the current note to
// the next, making the variations of a "Tema y variaciones" form (and any
// cadenza) audible. The melody-line mode figures the guide; the cello mode
// figures the cellos (part 14) in the second of three or more variations,
// which the guide then leaves plain. The line is sorted by start.
void buildThemeVariations (NoteList& line, const FormPlan& plan, const BarMap& barMap, int key, const Melody& melody,
                           bool celloMode);
