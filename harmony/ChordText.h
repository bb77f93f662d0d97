#pragma once

#include "harmony/Chord.h"

#include <string>

// Chords joined by ";", each as start,length,root,flags,pedal. A chord whose
// intervals, bass, third-in-bass, applied flag or augmented sixth differ from
// the defaults is followed by one piece "x" + those five values joined by ":";
// that piece has a single field, so readers of the plain form skip it.
std::string chordListText (const ChordList& chords);

// Never fails: malformed pieces are skipped and every number is held to its range.
ChordList parseChordList (const std::string& text);
