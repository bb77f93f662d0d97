/*
 * Settles the metre of a piece and of its sections, and turns a metre into the length of one bar
 * in ticks.
 */
#include "form/Metre.h"

#include <algorithm>
#include <limits>

Metre pieceMetre (int32_t numerator, int32_t denominator)
{
    return { numerator > 0 ? numerator : 4, pieceMeterDenominator (denominator) };
}

int32_t pieceMeterDenominator (int32_t denominator)
{
    return denominator == 2 || denominator == 8 ? denominator : 4;
}

Metre sectionMetre (const Section& section, const Metre& piece)
{
    constexpr int32_t largest = 32;
    Metre m;
    // Numerator and denominator fall back separately: a section that sets 3 and no denominator in
    // a 6/8 piece gets 3/8.
    m.numerator = section.meterNum > 0 ? std::min (section.meterNum, largest) : piece.numerator;
    m.denominator = section.meterDen > 0 ? std::min (section.meterDen, largest) : piece.denominator;
    m.numerator = std::max (1, m.numerator);
    m.denominator = std::max (1, m.denominator);
    return m;
}

int32_t metreBarTicks (const Metre& metre, int32_t ppq)
{
    // Dividing last loses no fraction early: 7/8 at 480 gives 13440 / 8 = 1680.
    const int64_t ticks =
        (int64_t) effectivePpq (ppq) * std::max (1, metre.numerator) * 4 / std::max (1, metre.denominator);
    return (int32_t) std::clamp<int64_t> (ticks, 1, std::numeric_limits<int32_t>::max());
}
