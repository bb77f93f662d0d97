#pragma once

#include <cstdint>

// Pitch class 0..11 of any integer.
inline int32_t pc12 (int64_t v)
{
    return (int32_t) (((v % 12) + 12) % 12);
}

// Beat in ticks for a metre denominator; denominators other than 2 and 8 count as 4.
inline int32_t beatTicksFor (int32_t ppq, int32_t meterDen)
{
    const int32_t d = (meterDen == 2 || meterDen == 8) ? meterDen : 4;
    const int32_t q = ppq > 0 ? ppq : 1;
    const int64_t b = (int64_t) q * 4 / d;
    return b > 0 ? (int32_t) b : 1;
}
