#pragma once

// The percussion vocabulary of the part writer: which instruments a style
// plays, which of them takes which role, and how a stroke becomes a note of
// parts 24..35. Pitches come only from the (repaired) percussion map.

#include "form/Style.h"
#include "model/Note.h"
#include "model/PercussionMap.h"

#include <vector>

// Instruments 0..11 of the style's percussion, ascending; empty for the
// styles without percussion.
std::vector<int> percussionSetForStyle (Style style);

// The instrument that plays each role under the style; -1 where the set has
// none for it.
struct PercussionRoles
{
    int kick = -1;
    int snare = -1;
    int hat = -1;
    int cymbal = -1;
    int gong = -1;
    int extra = -1;
    int openHat = -1;

    bool holds (int instrument) const;
};

PercussionRoles percussionRolesFor (Style style, const std::vector<int>& set);

// Appends the stroke to part 24 + instrument, at least 1 tick long; the part,
// or -1 (nothing written) for an instrument or technique outside the map or a
// part the list does not have.
int addPercussionNote (std::vector<NoteList>& parts, const PercussionMap& map, int instrument, int technique, int start,
                       int length, int velocity);
// A roll (technique 4, else the map's fallbacks), never shorter than a beat.
int addRolledPercussionNote (std::vector<NoteList>& parts, const PercussionMap& map, int instrument, int start,
                             int length, int velocity, int ppq);
