#pragma once

#include "form/FormPlan.h"

#include <cstdint>

struct Metre
{
    int32_t numerator = 4;
    int32_t denominator = 4;

    bool operator== (const Metre&) const = default;
};

// The piece's own metre as every form stage counts it: a numerator below 1
// is 4, a denominator other than 2, 4 or 8 is 4.
Metre pieceMetre (int32_t numerator, int32_t denominator);
int32_t pieceMeterDenominator (int32_t denominator);

// The metre in force in a section: its own numerator and denominator where
// set (each at most 32, any value 1..32 accepted), else the piece's.
Metre sectionMetre (const Section& section, const Metre& piece);

// ppq (480 when not positive) x numerator x 4 / denominator, truncated, at least 1.
int32_t metreBarTicks (const Metre& metre, int32_t ppq);

inline int32_t effectivePpq (int32_t ppq)
{
    return ppq > 0 ? ppq : 480;
}
