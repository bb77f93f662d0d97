#pragma once

#include "model/Note.h"

#include <juce_core/juce_core.h>

#include <string>

// Note and controller lists as a project stores them: Base64 blocks of
// fixed-size little-endian records.
//   note (10 bytes): pitch, velocity (both 0..127), start, length (int32, below 0 written as 0)
//   controller event (5 bytes): tick (24 bits, held to 0..2^24-1), low byte of the controller, low byte of the value
// The part index is not stored: the reader supplies it from where the list sits.

// The raw records, 10 bytes per note.
std::string encodeNotes (const NoteList& notes);
// The Base64 text of encodeNotes, as the project stores it.
juce::String noteListText (const NoteList& notes);
// On success replaces target with the decoded notes (articulation 0); false
// for text that is not Base64 or not whole records, target untouched.
bool decodeNotes (const juce::String& text, NoteList& target, int part);

// The notes' articulation codes, one byte per note in list order, beside the
// note list: older readers ignore it. Empty when every code is 0, so a list
// without articulations is stored as before.
juce::String noteArticulationsText (const NoteList& notes);
// Sets the codes of a list just decoded; false, with the list untouched, for
// text that is not Base64 or does not hold one code per note. Codes outside
// the known ones read as 0.
bool applyNoteArticulations (const juce::String& text, NoteList& notes);

// The Base64 text of the records, 5 bytes per event.
juce::String encodeControllerEvents (const ControllerList& events);
// Appends every whole record; a broken or short text adds nothing.
void decodeControllerEvents (const juce::String& text, ControllerList& target, int part);
