#pragma once

#include "harmony/HarmonicSlot.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// One candidate chord of a slot. Degree 0..6 (7: the minor chord on the fifth
// degree of a minor key, -1: applied); kind 0 diatonic, 1 chromatic or
// borrowed, 2 applied (serves list[target]), 3 a forced chord made dominant.
struct Candidato
{
    int32_t root = 0;
    bool minor = false;
    int32_t degree = 0;
    int32_t kind = 0;
    int32_t target = -1;
    double bonus = 0.0;
    double weight = 1.0;
    bool dominant = false;
    int32_t borrowedRole = -1;
    int32_t fifthInterval = 7;
    int32_t seventhInterval = -1;
    bool augmentedSixth = false;
    bool neapolitan = false;
    bool flatTwo = false;

    bool operator== (const Candidato&) const = default;
};

using CandidateList = std::vector<Candidato>;

// The slot's alphabet in a fixed order (targets index into it); empty unless
// the scale has seven steps.
CandidateList buildChordCandidates (int32_t key, int32_t scale, int32_t style);

// For literal forms: forced chords that clash with the slot's melody are
// released or replaced.
void fitForcedChordsToMelody (HarmonicSlotList& slots, const NoteList& notes, int32_t ppq, int32_t meterDen);
