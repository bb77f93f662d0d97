#pragma once

#include "model/Note.h"

// A part's controller events in their order, with each run of pitch-bend
// events that starts on a note's start and steps on within half a beat,
// before the next note starts, folded into its first event carrying the
// run's last value. The returned events keep tick, controller and value;
// the caller sets the part.
ControllerList mergeExportRegions (const ControllerList& events, const NoteList& notes, int ppq);
