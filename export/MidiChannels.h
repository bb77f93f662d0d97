#pragma once

#include "model/Note.h"

#include <vector>

// Channel family of a part: 1 woodwinds and saxophones, 2 brass, 3 timpani
// and percussion, 4 harp, guitar and bass, 5 keyboards and choir, 0 the rest.
int channelFamily (int part);

// MIDI channel (0..15) per part index found in the notes, indexed by part;
// percussion gets channel 10, the first part of each family its own channel,
// and once all 16 are taken a part shares its family's (-1 when that family
// has none). At least one entry.
std::vector<int> assignMidiChannels (const std::vector<NoteList>& parts);
