#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// One candidate of the rule-based chooser: root offset above the key.
struct StyleChordCandidate
{
    int32_t weight = 0;
    bool minor = false;
    int32_t offset = 0;

    bool operator== (const StyleChordCandidate&) const = default;
};

// In order; the order settles ties. Styles outside 0..22 take the last row.
std::vector<StyleChordCandidate> chordCandidatesForStyle (int32_t style);
// The same list, for the candidate builder of the lattice.
std::vector<StyleChordCandidate> getStyleChordCandidates (int32_t style);

// (root, minor) of the best candidate for the pitch classes of a slot.
std::pair<int32_t, bool> chooseChordForSlot (const std::vector<int32_t>& pitchClasses, int32_t key, int32_t style,
                                             int32_t previousRoot, int32_t mode);
