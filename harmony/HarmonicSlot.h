#pragma once

#include <cstdint>
#include <vector>

// One harmonic slot of a form: a bar or half a bar, with the chord the
// cadence plan forces (root -1 when the search is free) and the flags that
// steer the search.
struct HarmonicSlot
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t bar = 0;
    int32_t section = 0;
    int32_t group = 0;
    int32_t key = 0;
    int32_t scale = 0;
    double intensity = 0.5;
    bool downbeat = true;
    int32_t root = -1;
    bool minor = false;
    bool dominant = false;
    bool seventh = false;
    int32_t pedal = -1;
    bool thirdInBass = false;
    bool holdPrevious = false;
    bool sequence = false;
    int32_t bass = -1;
    bool patternFixed = false;
    bool recapOpening = false;
    bool dominantPedal = false;
    int32_t heldPitch = -1;

    bool operator== (const HarmonicSlot&) const = default;
};

using HarmonicSlotList = std::vector<HarmonicSlot>;

// The cadence that ends a phrase group.
enum CadenceKind : int32_t
{
    cadenceNone = 0,
    cadenceAuthentic = 1,
    cadenceHalf = 2,
    cadenceDeceptive = 3,
    cadenceModulating = 4,
    cadenceAuthenticThirdInBass = 5
};

// Sets the forced chord; every flag not given is cleared.
inline void forceSlotChord (HarmonicSlot& s, int32_t root, bool minor, bool dominant = false, bool seventh = false)
{
    s.root = ((root % 12) + 12) % 12;
    s.minor = minor;
    s.dominant = dominant;
    s.seventh = seventh;
}

inline void releaseSlotChord (HarmonicSlot& s)
{
    s.root = -1;
    s.minor = false;
    s.dominant = false;
    s.seventh = false;
}
