#pragma once

#include "harmony/Chord.h"

#include <string>

// The chord list as stored in a project: chords joined by ";", each five
// integers joined by "," (start, length, root, flags, pedal). Flags hold
// minor, seventh, dominant and planned in bits 0 to 3 and the kind from
// bit 4. The other chord fields are not stored and read back as defaults.
std::string chordListText (const ChordList& chords);

// Never fails: pieces without exactly five fields and chords of no length
// are skipped, roots fold into 0..11, starts below 0 become 0 and pedals are
// held to -1..11.
ChordList parseChordList (const std::string& text);
