#pragma once

#include "form/Style.h"

#include <cstdint>

// The few settings a base melody is written from; copied by value.
struct BaseMelodySettings
{
    int32_t tonic = 0;       // pitch class, reduced modulo 12
    int32_t scaleType = 0;   // a ScaleType
    int32_t phraseBars = 4;  // 2, 4 or 8; anything else is 4
    double randomness = 0.5; // 0..1, clamped
    double stepsLeaps = 0.7; // 0..1, clamped; share of steps against leaps
    int32_t density = 1;     // 0 "Poca", 1 "Media", 2 "Mucha"; clamped
    Style style = 2;
    int32_t meterNum = 4;     // below 1 counts as 1
    int32_t meterDen = 4;     // 8 or 2, anything else counts as 4
    int32_t contourMode = -1; // melodic character 0..4, or -1 for the style's
    bool allowTies = true;    // false skips the downbeat rest and the tie-over

    bool operator== (const BaseMelodySettings&) const = default;
};

// Melodic character a style gives when the settings leave it open.
inline int32_t styleContourMode (Style style)
{
    if (style == 8 || style == 9)
        return 2;
    if (style == 2 || style == 10)
        return 1;
    return 0;
}

// max(1, numerator) × ppq × 4 / denominator (already 2, 4 or 8) in 64 bits:
// exact for any 32-bit numerator and ppq, which a plain product can overflow.
inline int64_t melodyBarTicks (int32_t numerator, int32_t ppq, int32_t denominator)
{
    const int64_t quarters = (int64_t) (numerator > 1 ? numerator : 1) * ppq;
    return denominator == 2 ? 2 * quarters : denominator == 8 ? quarters / 2 : quarters;
}

inline int32_t effectiveContourMode (const BaseMelodySettings& settings)
{
    return settings.contourMode >= 0 ? settings.contourMode : styleContourMode (settings.style);
}
