/*
 * Builds plain chords and candidates for the harmony tests from a few fields, leaving the rest at
 * their defaults, and looks up melody notes by tick.
 */
#pragma once

#include "harmony/Chord.h"
#include "harmony/ChordCandidates.h"
#include "model/Note.h"

namespace cantabel::test
{
inline Chord triad (int root, bool minor = false, int start = 0, int length = 1920)
{
    Chord c;
    c.root = root;
    c.minor = minor;
    c.start = start;
    c.length = length;
    return c;
}

inline Candidato candidate (int root, bool minor, int degree, int kind = 0)
{
    Candidato c;
    c.root = root;
    c.minor = minor;
    c.degree = degree;
    c.kind = kind;
    return c;
}

// The first melody note (list order) sounding at the tick; -1 when none.
inline int melodyAt (const NoteList& melody, int tick)
{
    // The end tick is exclusive: a note at 0 of length 480 sounds at 479 but not at 480.
    for (const auto& n : melody)
        if (n.start <= tick && tick < n.start + n.length)
            return n.pitch;
    return -1;
}
} // namespace cantabel::test
