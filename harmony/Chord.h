#pragma once

#include <cstdint>
#include <vector>

struct Chord
{
    int32_t root = 0;
    bool minor = false;
    bool seventh = false;
    bool dominant = false;
    int32_t start = 0;
    int32_t length = 480;
    int32_t pedal = -1;
    bool planned = false;
    bool thirdInBass = false;
    bool applied = false;
    int32_t kind = 0;
    int32_t fifthInterval = 7;
    int32_t seventhInterval = -1;
    int32_t bass = -1;
    int32_t augmentedSixth = 0;

    bool operator== (const Chord&) const = default;
};

using ChordList = std::vector<Chord>;

inline Chord initChord()
{
    return {};
}

// Pitch classes of a chord's tones, all in 0..11 whatever the sign of root.
inline int chordRootPitchClass (const Chord& c)
{
    return ((c.root % 12) + 12) % 12;
}

inline int chordThirdPitchClass (const Chord& c)
{
    const int step = c.kind == 2 ? 2 : c.kind == 3 ? 5 : c.minor ? 3 : 4;
    return (chordRootPitchClass (c) + step) % 12;
}

inline int chordSeventhPitchClass (const Chord& c)
{
    const int step = c.seventhInterval >= 0 ? c.seventhInterval : (c.minor || c.dominant) ? 10 : 11;
    return ((chordRootPitchClass (c) + step) % 12 + 12) % 12;
}

// −1 unless the chord is a thirteenth chord.
inline int chordThirteenthPitchClass (const Chord& c)
{
    return c.kind == 5 ? (chordRootPitchClass (c) + 9) % 12 : -1;
}

// The added ninth (kinds 1 and 5) or flat ninth (kind 4); −1 otherwise.
inline int chordAddedTone (const Chord& c)
{
    if (c.kind == 1 || c.kind == 5)
        return (chordRootPitchClass (c) + 2) % 12;
    if (c.kind == 4)
        return (chordRootPitchClass (c) + 1) % 12;
    return -1;
}
