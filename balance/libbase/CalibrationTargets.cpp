/*
 * Judges measured levels against the wanted balance. partTargetOffset gives each track's target,
 * computeDeviations subtracts it along with the median of all measured tracks, and
 * computeCorrections reverses the sign and limits the result. Since the median is removed, making
 * the whole mix louder or quieter changes no correction.
 */
#include "balance/libbase/CalibrationTargets.h"

#include "model/libbase/PartCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// dB below the loudest parts, by part index.
constexpr std::array<int, partCount> partOffsets = {
    -6, -6, -6, -7, -2,  -1, -2, -7,  -2, -4, //  0..9
    -2, 0,  0,  0,  -1,  -4, 0,  -10, -6, -5, // 10..19
    -8, -6, -2, -1, 0,   -1, -2, -2,  -8, -6, // 20..29
    -4, -8, -4, -4, -12, -4, -4, -4,  -6, -1, // 30..39
    -3, -3, -2, -3, -2,                       // 40..44
};
} // namespace

int trimFamily (int part)
{
    if (part >= 11 && part <= 15)
        return 0;
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20) || (part >= 36 && part <= 38))
        return 1;
    if ((part >= 4 && part <= 7) || (part >= 41 && part <= 44))
        return 2;
    if (part == timpaniPart || isPercussionPart (part))
        return 3;
    if (part == 9 || part == 10 || part == 21 || part == 22 || part == 23 || part == 39 || part == 40)
        return 4;
    return -1;
}

double partTargetOffset (int track, const FamilyTrims& trims)
{
    if (track < 0)
        return 0.0;
    // Tracks are numbered variant by variant, each running through all 45 parts. Track 57 is part
    // 12 in variant 1; with a trim of 0 and an offset of 0 its target is -3 dB, and track 102, the
    // same part in variant 2, gets -9 dB.
    const int part = track % partCount;
    const int variant = track / partCount;
    const int family = trimFamily (part);
    if (family < 0)
        return 0.0;
    double target = trims[(size_t) family] + partOffsets[(size_t) part];
    if (variant == 1)
        target -= 3.0;
    else if (variant == 2)
        target -= 9.0;
    return target;
}

std::vector<double> computeDeviations (const std::vector<double>& levels, const FamilyTrims& trims)
{
    std::vector<double> result (levels.size(), std::nan (""));
    std::vector<double> collected;
    for (size_t t = 0; t < levels.size(); ++t)
        if (std::isfinite (levels[t]))
            collected.push_back (levels[t] - partTargetOffset ((int) t, trims));
    if (collected.empty())
        return result;
    // Levels of -20, -23 and -30 with targets 0, -6 and -6 leave -20, -17 and -24. Their median is
    // -20, so the deviations are 0, +3 and -4.
    std::sort (collected.begin(), collected.end());
    const size_t n = collected.size();
    const double median = n % 2 == 1 ? collected[n / 2] : (collected[n / 2 - 1] + collected[n / 2]) / 2.0;
    for (size_t t = 0; t < levels.size(); ++t)
        if (std::isfinite (levels[t]))
            result[t] = levels[t] - partTargetOffset ((int) t, trims) - median;
    return result;
}

std::vector<double> computeCorrections (const std::vector<double>& levels, const FamilyTrims& trims)
{
    const auto deviations = computeDeviations (levels, trims);
    std::vector<double> result (levels.size(), 0.0);
    for (size_t t = 0; t < deviations.size(); ++t)
        if (std::isfinite (deviations[t]))
            result[t] = std::clamp (-deviations[t], -24.0, 24.0);
    return result;
}

int dbToVelocity (double db)
{
    // Forty decibels make a factor of ten, so -12 dB gives about 50, while +6 dB gives 141 and is
    // limited to 127.
    const double v = 100.0 * std::pow (10.0, db / 40.0);
    // Tested before the clamp, which would let NaN through to the conversion to an integer.
    if (std::isnan (v))
        return -1;
    return (int) std::lround (std::clamp (v, 1.0, 127.0));
}
