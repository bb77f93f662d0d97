#pragma once

#include "form/BaseMelodySettings.h"
#include "model/Note.h"

#include <cstdint>

// How well a short melody is made. Every criterion lies in 0..1; total is
// their weighted sum with bonuses and penalties and may leave 0..1.
struct MelodyScore
{
    double total = 0.0;
    double motif = 0.0;
    double shape = 0.0;
    double ending = 0.0;
    double rhythmVariety = 0.0;
    double range = 0.0;
    double intervalVariety = 0.0;
    double monotony = 0.0;

    bool operator== (const MelodyScore&) const = default;
};

// Notes in time order; reads tonic, metre, style and contour mode of the
// settings. Fewer than 4 notes score all zeros.
MelodyScore scoreMelody (const NoteList& notes, const BaseMelodySettings& settings, int32_t ppq);

// 0 for a melody against itself, 1 when either is empty.
double melodicContrast (const NoteList& a, const NoteList& b, int32_t barLength);
