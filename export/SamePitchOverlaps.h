#pragma once

#include "model/Note.h"

// Sorts the notes by start and releases a note a little before a later
// note of the same pitch that starts while it still sounds, so the second
// attack is heard; two notes on the same tick are left alone.
void trimSamePitchOverlaps (NoteList& notes, int division);
