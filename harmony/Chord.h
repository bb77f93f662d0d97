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
