#pragma once

#include <cstdint>

// std::llround (halves away from zero) without the library call, for |x|
// below 2^52; the hot loops of controller curves round every value.
inline int64_t roundHalfAway (double x)
{
    const auto whole = (int64_t) x;
    const double rest = x - (double) whole;
    return whole + (rest >= 0.5 ? 1 : (rest <= -0.5 ? -1 : 0));
}
