#pragma once

// One part while it is rendered: its notes as written (the reference every
// neighbour question is asked of), their neighbours, the onset offsets and
// the part's own timing generator.

#include "model/Note.h"

#include <cstdint>
#include <random>
#include <vector>

struct PartPerformance
{
    int part = 0;
    int performance = 0; // PerformanceClass
    bool lead = false;
    int32_t setting = 0; // articulation setting, 0 automatic
    int32_t ppq = 480;
    NoteList reference;
    std::vector<int32_t> nextOnset;     // the first later note more than ppq / 16 later; -1 none
    std::vector<int32_t> previousOnset; // the last earlier note more than ppq / 16 earlier; -1 none
    std::vector<int32_t> onsetOffsetMs;
    // Per note once the notes are sorted by their new starts: the start as
    // written, which still tells the notes of one chord apart from the rest.
    std::vector<int32_t> writtenStarts;
    int32_t harpRun = 0;
    std::mt19937 timing;
};

// Sorts the part's notes by start and takes the reference copy; seeds the
// timing generator. The onset offsets are left to the timing stage.
PartPerformance preparePart (NoteList& notes, int part, int32_t setting, int32_t ppq);

// Sorts the notes by their new starts (stable) and keeps their written starts.
void sortPerformedNotes (PartPerformance& part, NoteList& notes);

// b starts less than a beat after a ends.
inline bool notesConnected (const Note& a, const Note& b, int32_t ppq)
{
    return (int64_t) b.start - ((int64_t) a.start + a.length) < ppq;
}

inline int64_t noteEnd (const Note& n)
{
    return (int64_t) n.start + n.length;
}

inline bool isShortArticulation (int code)
{
    return code == articulationStaccato || code == articulationMarcato;
}
