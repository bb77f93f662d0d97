#pragma once

#include "harmony/ChordCandidates.h"

#include <cstdint>

// Log-probability of a chord move between two neighbouring slots, by scale
// degree, with the special cases of applied, Neapolitan, augmented-sixth,
// diminished and borrowed chords. An applied chord's target indexes its own
// slot's list.
struct TransitionModel
{
    int32_t family = 0;
    int32_t style = 0;
    bool development = false; // the slot being scored lies in a development section

    double operator() (const Candidato& from, const Candidato& to, const CandidateList& fromList,
                       const CandidateList& toList, bool minor) const;
};
