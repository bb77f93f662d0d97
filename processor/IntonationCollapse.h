#pragma once

#include "model/Note.h"

// For playback and the WAV render: a rising intonation ramp that starts on
// a note's onset becomes one event at the onset with the ramp's final
// value. Other kinds, and ramps off an onset or falling, stay as they are.
ControllerList collapseIntonationRamps (const ControllerList& events, const NoteList& notes, int division);
