#pragma once

#include "form/FormPlan.h"

#include <cstdint>
#include <vector>

// Every bar of a plan in piece order; both lists have one entry per bar.
struct BarMap
{
    std::vector<int32_t> barStarts;
    std::vector<int32_t> barLengths;

    bool operator== (const BarMap&) const = default;
};

// The piece's metre (denominator normalised as pieceMetre does) serves the
// sections that set none. ppq <= 0 means 480.
BarMap buildBarMap (const FormPlan& plan, int32_t ppq, int32_t defaultNumerator, int32_t defaultDenominator);

// Bar holding the tick: 0 for an empty map or a tick <= 0, the last bar past the end.
int32_t barIndexAtTick (const BarMap& map, int32_t tick);
// Start of a bar; the end of the piece for an index at or past the bar count.
int32_t barStartTick (const BarMap& map, int32_t index);
// Length of a bar, the nearest bar's outside the map, 1920 for an empty map.
int32_t barLengthAt (const BarMap& map, int32_t index);
