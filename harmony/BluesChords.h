#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"

#include <cstdint>
#include <vector>

// One chord of a blues bar, relative to the key; bass -1 for root position.
struct BluesChordSpec
{
    int32_t rootOffset = 0;
    bool minor = false;
    bool diminished = false;
    int32_t bassOffset = -1;

    bool operator== (const BluesChordSpec&) const = default;
};

// The one or two chords of a bar of a twelve-bar chorus, with the seeded
// substitutions from the second chorus on (never in a minor blues).
std::vector<BluesChordSpec> bluesBarChord (int32_t chorus, int32_t bar, int32_t seed, bool minorScale, bool lastBar);

ChordList bluesChords (const FormPlan& plan, const BarMap& barMap, int32_t key, int32_t scale, int32_t seed);
