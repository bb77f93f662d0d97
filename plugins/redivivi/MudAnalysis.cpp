/*
 * Fits a line of level over log frequency to the bands around the low mids and takes the low mids'
 * mean height above it as the excess. Over 2 dB, tracks with enough low-mid energy get a suggested
 * cut at their strongest band in range. Sums over many sixteenths serve as well as means, since a
 * common factor shifts line and bands alike.
 */
#include "plugins/redivivi/MudAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
double db (double power)
{
    return 10.0 * std::log10 (std::max (power, 1e-20));
}

bool inLowMids (double centre)
{
    return centre >= 195.0 && centre <= 460.0;
}

// Where a part's cut may go, Hz.
std::pair<double, double> searchRange (int part)
{
    switch (part)
    {
    case 3:
    case 4:
    case 44:
        return { 200.0, 300.0 };
    case 8:
    case 26:
    case 27:
        return { 125.0, 250.0 };
    case 11:
    case 12:
    case 13:
        return { 300.0, 400.0 };
    case 14:
        return { 200.0, 250.0 };
    default:
        return { 200.0, 450.0 };
    }
}
} // namespace

MudResult analyseMud (const TrackBands& e, const std::map<int, TrackBands>& trackSums)
{
    MudResult result;
    double n = 0.0, sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < levelBandCount; ++i)
    {
        const double c = thirdOctaveCentre (i);
        // Empty bands are left out because their -200 dB floor would drag the line down. Bands
        // between 460 and 510 Hz count neither here nor in the excess.
        if (c < 60.0 || c > 4100.0 || (c >= 195.0 && c <= 510.0) || !(e[(size_t) i] > 0.0))
            continue;
        const double x = std::log2 (c), y = db (e[(size_t) i]);
        n += 1.0;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    // At least four points are needed; otherwise the excess stays 0.
    if (n <= 3.0)
        return result;
    const double slope = (n * sxy - sx * sy) / std::max (n * sxx - sx * sx, 1e-9);
    const double intercept = (sy - slope * sx) / n;
    double excess = 0.0, lowMidEnergy = 0.0;
    int count = 0;
    for (int i = 0; i < levelBandCount; ++i)
    {
        const double c = thirdOctaveCentre (i);
        if (!inLowMids (c))
            continue;
        excess += db (e[(size_t) i]) - (slope * std::log2 (c) + intercept);
        lowMidEnergy += e[(size_t) i];
        ++count;
    }
    result.excessDb = count > 0 ? excess / count : 0.0;
    if (result.excessDb <= 2.0)
        return result;
    const double cut = result.excessDb > 4.0 ? -3.0 : -2.0;
    for (const auto& [track, sums] : trackSums)
    {
        double f = 0.0;
        for (int i = 0; i < levelBandCount; ++i)
            if (inLowMids (thirdOctaveCentre (i)))
                f += sums[(size_t) i];
        if (f < 0.15 * lowMidEnergy)
            continue;
        // The part is the remainder by 45: track 48 is part 3 and searches 200 to 300 Hz.
        const auto [low, high] = searchRange (track % 45);
        int best = -1;
        for (int i = 0; i < levelBandCount; ++i)
        {
            const double c = thirdOctaveCentre (i);
            // The 3 % margin admits centres just off the limits: 200 to 250 takes 194 to 257.5. On
            // ties the lower band stays.
            if (c >= 0.97 * low && c <= 1.03 * high && (best < 0 || sums[(size_t) i] > sums[(size_t) best]))
                best = i;
        }
        if (best >= 0)
            result.suggestions.push_back ({ track, thirdOctaveCentre (best), cut });
    }
    return result;
}

MudResult pieceMudSummary (const PieceAnalysis& analysis)
{
    if (analysis.mudCount == 0)
        return {};
    auto result = analyseMud (analysis.mudMixSums, analysis.mudTrackSums);
    result.sixteenths = analysis.mudCount;
    return result;
}
