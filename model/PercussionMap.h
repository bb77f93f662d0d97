#pragma once

#include <array>
#include <cstdint>

constexpr int percussionInstrumentCount = 12;
constexpr int percussionTechniqueCount = 5;

// Twelve percussion instruments (row i is part 24 + i) by five techniques,
// each a MIDI note or -1 when unset.
struct PercussionMap
{
    std::array<std::array<int32_t, percussionTechniqueCount>, percussionInstrumentCount> notes {};

    PercussionMap()
    {
        for (auto& row : notes)
            row.fill (-1);
    }

    bool operator== (const PercussionMap&) const = default;
};
