/*
 * Turns a style into its percussion instruments, deals these out to roles and writes strokes into
 * the parts. The set is looked up first and then passed to the role choice, so both must come from
 * the same style. Strokes go through one function that checks instrument, technique and part
 * before it appends, which lets callers pass an empty role of -1 straight on.
 */
#include "orchestration/writer/PercussionNotes.h"

#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>

std::vector<int> percussionSetForStyle (Style style)
{
    switch (style)
    {
    case 2:
        return { 0, 11 };
    case 3:
        return { 10 };
    case 4:
        return { 0, 1, 8, 11 };
    case 8:
        return { 0, 1, 8, 9, 10, 11 };
    case 9:
        return { 0, 1, 9 };
    case 11:
        return { 0, 1 };
    case 15:
        return { 0, 1, 2, 3, 4, 5, 6 };
    case 16:
        return { 0, 1, 2, 3, 4, 5 };
    case 17:
        return { 0, 1, 4, 7 };
    case 18:
        return { 0, 1, 4 };
    case 19:
        return { 0, 1, 2, 3, 4, 6 };
    case 20:
        return { 0, 1, 2, 3, 6 };
    case 21:
        return { 0, 1, 2, 3, 5, 6, 7 };
    case 22:
        return { 0, 1, 9, 10 };
    default:
        return {};
    }
}

bool PercussionRoles::holds (int instrument) const
{
    // The test for role >= 0 keeps a query for -1 from matching an unfilled role.
    for (int role : { kick, snare, hat, cymbal, gong, openHat, extra })
        if (role >= 0 && role == instrument)
            return true;
    return false;
}

PercussionRoles percussionRolesFor (Style style, const std::vector<int>& set)
{
    PercussionRoles r;
    r.kick = firstInSet ({ 0 }, set);
    r.snare = firstInSet ({ 1 }, set);
    r.hat = firstInSet ({ 4 }, set);
    r.cymbal = firstInSet ({ 6, 7, 9, 8 }, set); // crash, ride, piatti, cymbals
    r.gong = firstInSet ({ 11, 8 }, set);
    // The extra role reserves an instrument: under style 8 it makes holds() true for 10, so
    // writeRemainingPercussion leaves that one out.
    if (style == 8)
        r.extra = firstInSet ({ 10 }, set);
    else if (style == 4)
        r.extra = firstInSet ({ 8 }, set);
    r.openHat = firstInSet ({ 5 }, set);
    return r;
}

int addPercussionNote (std::vector<NoteList>& parts, const PercussionMap& map, int instrument, int technique, int start,
                       int length, int velocity)
{
    if (instrument < 0 || instrument >= percussionInstrumentCount || technique < 0 ||
        technique >= percussionTechniqueCount)
        return -1;
    const int part = firstPercussionPart + instrument;
    // The list may have fewer parts than the catalogue; the stroke is then dropped instead of
    // indexing past the end.
    if ((size_t) part >= parts.size())
        return -1;
    // A chord of a few ticks would give len / 8 = 0: a stroke always sounds.
    parts[(size_t) part].push_back (Note{ percussionNote (map, instrument, technique), start, std::max (1, length),
                                          velocity, part, articulationAuto });
    return part;
}

int addRolledPercussionNote (std::vector<NoteList>& parts, const PercussionMap& map, int instrument, int start,
                             int length, int velocity, int ppq)
{
    // At 480 ticks per quarter a roll asked for 200 ticks lasts 480.
    return addPercussionNote (parts, map, instrument, 4, start, std::max (length, ppq), velocity);
}
