/*
 * Rewrites the articulations of a part's notes in place, and only where the part's setting is 0.
 * Neighbour links, distances and pitches come from the reference notes, which share their indices
 * with the notes being changed. Since markLegato resets each note that is not short to legato or
 * normal, addStringTremolo, which picks from those two, has to come after it.
 */
#include "orchestration/performance/PerformanceStages.h"

#include <cstdlib>
#include <vector>

void smoothArticulations (const PerformanceContext& c, const PartPerformance& p, NoteList& notes)
{
    if (p.setting != 0)
        return;
    const auto& ref = p.reference;
    // Taken before the loop changes anything, so each note is compared with its neighbours as they
    // arrived.
    std::vector<bool> shortNote (notes.size());
    for (size_t m = 0; m < notes.size(); ++m)
        shortNote[m] = isShortArticulation (notes[m].articulation);

    for (size_t m = 0; m < notes.size(); ++m)
    {
        bool linked = false;
        bool likeANeighbour = false;
        const auto previous = p.previousOnset[m];
        if (previous >= 0 && notesConnected (ref[(size_t) previous], ref[m], c.ppq))
        {
            linked = true;
            likeANeighbour = likeANeighbour || shortNote[(size_t) previous] == shortNote[m];
        }
        const auto next = p.nextOnset[m];
        if (next >= 0 && notesConnected (ref[m], ref[(size_t) next], c.ppq))
        {
            linked = true;
            likeANeighbour = likeANeighbour || shortNote[(size_t) next] == shortNote[m];
        }
        // Only a note that differs from all its linked neighbours is changed; one linked neighbour
        // of the same kind is enough to keep it.
        if (!linked || likeANeighbour)
            continue;
        if (shortNote[m])
            notes[m].articulation = articulationNormal;
        else if (c.noteSeconds (notes[m]) < 0.4)
            notes[m].articulation = articulationMarcato;
    }
}

void markLegato (const PerformanceContext& c, const PartPerformance& p, NoteList& notes)
{
    if (p.setting != 0 || p.performance == classKeyboards)
        return;
    const auto& ref = p.reference;
    std::vector<bool> marked (notes.size(), false);
    for (size_t m = 0; m < notes.size(); ++m)
    {
        const auto next = p.nextOnset[m];
        if (isShortArticulation (notes[m].articulation) || next < 0 ||
            noteEnd (ref[m]) + c.ppq / 8 < ref[(size_t) next].start)
            continue;
        // Notes starting this close after the next onset count as one chord with it: at 480 ppq,
        // up to 30 ticks later.
        const int64_t last = (int64_t) ref[(size_t) next].start + c.ppq / 16;
        for (auto j = (size_t) next; j < notes.size() && ref[j].start <= last; ++j)
        {
            if (isShortArticulation (notes[j].articulation) || ref[j].pitch == ref[m].pitch)
                continue;
            // Legato needs a step of less than three semitones, or one of the two notes lasting at
            // least 0.4 seconds.
            if (std::abs (ref[j].pitch - ref[m].pitch) < 3 || c.noteSeconds (ref[m]) >= 0.4 ||
                c.noteSeconds (ref[j]) >= 0.4)
            {
                marked[m] = true;
                marked[j] = true;
            }
        }
    }
    for (size_t m = 0; m < notes.size(); ++m)
        if (!isShortArticulation (notes[m].articulation))
            notes[m].articulation = marked[m] ? articulationLegato : articulationNormal;
}

void addStringTremolo (const PerformanceContext& c, const PartPerformance& p, NoteList& notes)
{
    if (p.setting != 0 || (c.style != 4 && c.style != 8) || p.part < 12 || p.part > 14)
        return;
    for (auto& n : notes)
        if ((n.articulation == articulationNormal || n.articulation == articulationLegato) && n.length >= c.ppq &&
            c.sectionLevelAt (n.start) > 0 && c.intensityAt (n.start) >= 0.6)
            n.articulation = articulationTremolo;
}
