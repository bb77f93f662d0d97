#pragma once

#include "model/Melody.h"

#include <algorithm>
#include <cstdint>

// Rhythms and pitches with rests, repeats and leaps from an LCG, so the
// melody is the same everywhere: the pinned generations and the render
// benchmark's piece start from it.
inline Melody lcgMelody (int bars, uint32_t seed)
{
    static constexpr int lengths[] = { 480, 240, 240, 960, 480, 720, 240, 1440 };
    static constexpr int degrees[] = { 0, 2, 4, 5, 7, 9, 11, 12, 14 };
    Melody m;
    uint32_t x = seed;
    const auto next = [&x]
    {
        x = x * 1664525u + 1013904223u;
        return x >> 16;
    };
    int64_t t = 0;
    const int64_t end = (int64_t) bars * 1920;
    while (t < end)
    {
        const int length = (int) std::min<int64_t> (lengths[next() % 8], end - t);
        if (next() % 7 != 0)
            m.notes.push_back ({ 60 + degrees[next() % 9], (int32_t) t, length, 70 + (int) (next() % 40), 0, 0 });
        t += length;
    }
    m.bars = bars;
    return m;
}
