#pragma once

#include "model/Note.h"

// Stable sort by controller, part and tick; of events sharing all three the
// last stays; with dropRepeats, a value equal to the previous kept one of the
// same controller and part goes.
void tidyControllerEvents (ControllerList& events, bool dropRepeats);
