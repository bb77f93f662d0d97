#pragma once

// Notes, chords, plans and melodies the orchestration tests build their
// cases from.

#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Melody.h"
#include "model/Note.h"
#include "model/libbase/PartCatalogue.h"

#include <string>
#include <utility>
#include <vector>

namespace cantabel::test
{
inline Note noteOf (int pitch, int start, int length, int part = melodyGuidePart)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    n.part = part;
    return n;
}

inline Chord chordOf (int root, bool minor, int start, int length)
{
    Chord c = initChord();
    c.root = root;
    c.minor = minor;
    c.start = start;
    c.length = length;
    return c;
}

inline Chord chordOf (int root, int start, int length)
{
    return chordOf (root, false, start, length);
}

// One section named "S" per entry of bars and level, key offset 0.
inline FormPlan planOf (std::vector<std::pair<int, int>> barsAndLevels, std::string name = "Forma")
{
    FormPlan plan;
    plan.name = std::move (name);
    for (auto [bars, level] : barsAndLevels)
        plan.sections.push_back (makeSection ("S", bars, level, 0));
    return plan;
}

// Quarter notes in part 0 climbing by whole tones round one octave from
// middle C, four to a bar.
inline Melody scaleMelody (int notes, int velocity = 90)
{
    Melody m;
    for (int i = 0; i < notes; ++i)
    {
        Note n = noteOf (60 + (i * 2) % 12, i * 480, 480, 0);
        n.velocity = velocity;
        m.notes.push_back (n);
    }
    m.bars = (notes + 3) / 4;
    return m;
}
// The pitches of the notes, in list order.
inline std::vector<int> pitchesOf (const NoteList& notes)
{
    std::vector<int> out;
    for (const auto& n : notes)
        out.push_back (n.pitch);
    return out;
}

// A plan of named sections, each with its bars.
inline FormPlan namedPlan (std::initializer_list<std::pair<const char*, int>> sections, const char* name = "Prueba",
                           int seed = 0)
{
    FormPlan plan;
    plan.name = name;
    plan.seed = seed;
    for (const auto& [n, bars] : sections)
    {
        Section s;
        s.name = n;
        s.bars = bars;
        plan.sections.push_back (s);
    }
    return plan;
}
} // namespace cantabel::test
