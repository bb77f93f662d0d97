/*
 * Computes loudness in two steps: the third-octave levels become core loudness values for 20
 * critical bands, then a walk along the Bark axis adds up the area under those values and the
 * slopes that fall from them. The slopes model masking towards higher frequencies, so a loud band
 * also contributes above its own upper edge. The total area is the loudness in sone, from which
 * the phon value is derived. No state is kept between calls.
 */
#include "plugins/dsp/ZwickerLoudness.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tables of ISO 532-1, stationary method.
constexpr double rap[8] = { 45, 55, 65, 71, 80, 90, 100, 120 };
constexpr double dll[8][11] = {
    { -32, -24, -16, -10, -5, 0, -7, -3, 0, -2, 0 }, { -29, -22, -15, -10, -4, 0, -7, -2, 0, -2, 0 },
    { -27, -19, -14, -9, -4, 0, -6, -2, 0, -2, 0 },  { -25, -17, -12, -9, -3, 0, -5, -2, 0, -2, 0 },
    { -23, -16, -11, -7, -3, 0, -4, -1, 0, -1, 0 },  { -20, -14, -10, -6, -3, 0, -4, -1, 0, -1, 0 },
    { -18, -12, -9, -6, -2, 0, -3, -1, 0, -1, 0 },   { -15, -10, -8, -4, -2, 0, -3, -1, 0, -1, 0 },
};
constexpr double ltq[20] = { 30, 18, 12, 8, 7, 6, 5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 };
constexpr double a0[20] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, -1.6, -3.2, -5.4, -5.6, -4, -1.5, 2, 5, 12 };
constexpr double dcb[20] = { -0.25, -0.6, -0.8, -0.8, -0.5, 0,   0.5, 1.1, 1.5, 1.7,
                             1.8,   1.8,  1.7,  1.6,  1.4,  1.2, 0.8, 0.5, 0,   -0.5 };
constexpr double zup[21] = { 0.9,  1.8,  2.8,  3.5,  4.4,  5.4,  6.6,  7.9,  9.2,  10.6, 12.3,
                             13.8, 15.2, 16.7, 18.1, 19.3, 20.6, 21.8, 22.7, 23.6, 24 };
constexpr double rns[18] = { 21.5, 18,   15.1, 11.5, 9,    6.1,  4.4, 3.1,   2.13,
                             1.36, 0.82, 0.42, 0.3,  0.22, 0.15, 0.1, 0.035, 0 };
constexpr double usl[18][8] = {
    { 13, 8.2, 6.3, 5.5, 5.5, 5.5, 5.5, 5.5 },          { 9, 7.5, 6, 5.1, 4.5, 4.5, 4.5, 4.5 },
    { 7.8, 6.7, 5.6, 4.9, 4.4, 3.9, 3.9, 3.9 },         { 6.2, 5.4, 4.6, 4.0, 3.5, 3.2, 3.2, 3.2 },
    { 4.5, 3.8, 3.6, 3.2, 2.9, 2.7, 2.7, 2.7 },         { 3.7, 3.0, 2.8, 2.35, 2.2, 2.2, 2.2, 2.2 },
    { 2.9, 2.3, 2.1, 1.9, 1.8, 1.7, 1.7, 1.7 },         { 2.4, 1.7, 1.5, 1.35, 1.3, 1.3, 1.3, 1.3 },
    { 1.95, 1.45, 1.3, 1.15, 1.1, 1.1, 1.1, 1.1 },      { 1.5, 1.2, 0.94, 0.86, 0.82, 0.82, 0.82, 0.82 },
    { 0.72, 0.67, 0.64, 0.63, 0.62, 0.62, 0.62, 0.62 }, { 0.59, 0.53, 0.51, 0.50, 0.42, 0.42, 0.42, 0.42 },
    { 0.40, 0.33, 0.26, 0.24, 0.24, 0.22, 0.22, 0.22 }, { 0.27, 0.21, 0.20, 0.18, 0.17, 0.17, 0.17, 0.17 },
    { 0.16, 0.15, 0.14, 0.12, 0.11, 0.11, 0.11, 0.11 }, { 0.12, 0.11, 0.10, 0.08, 0.08, 0.08, 0.08, 0.08 },
    { 0.09, 0.08, 0.07, 0.06, 0.06, 0.06, 0.06, 0.05 }, { 0.06, 0.05, 0.03, 0.02, 0.02, 0.02, 0.02, 0.02 },
};

// Core loudness of the 20 critical bands, then a zero for the slope past 24 Bark.
std::array<double, 21> coreLoudness (const LevelArray& l)
{
    double ti[11];
    for (int i = 0; i < 11; ++i)
    {
        int j = 0;
        // Picks the first correction row whose range holds the level. For i = 0, a level of 60 dB
        // is under 45 + 32 = 77, so row 0 gives 60 - 32 = 28 dB; 80 dB passes 77 but not 55 + 29 =
        // 84, so row 1 gives 51 dB.
        while (j < 7 && l[(size_t) i] > rap[j] - dll[j][i])
            ++j;
        ti[i] = std::pow (10.0, (l[(size_t) i] + dll[j][i]) / 10.0);
    }
    // The lowest 11 third-octave bands are narrower than a critical band, so their powers are
    // added in groups of six, three and two. The other 17 levels are used one to one, starting at
    // index 11.
    const double gi[3] = { ti[0] + ti[1] + ti[2] + ti[3] + ti[4] + ti[5], ti[6] + ti[7] + ti[8], ti[9] + ti[10] };
    double le[20];
    for (int i = 0; i < 3; ++i)
        le[i] = gi[i] > 0.0 ? 10.0 * std::log10 (gi[i]) : -100.0;
    for (int i = 3; i < 20; ++i)
        le[i] = l[(size_t) (i + 8)];

    std::array<double, 21> nm{};
    for (int i = 0; i < 20; ++i)
    {
        const double lei = le[i] - a0[i];
        // A band at or below its threshold keeps a core loudness of 0.
        if (lei > ltq[i])
        {
            const double ratio = std::pow (10.0, (lei - dcb[i] - ltq[i]) / 10.0);
            nm[(size_t) i] =
                std::max (0.0, 0.0635 * std::pow (10.0, 0.025 * ltq[i]) * (std::pow (0.75 + 0.25 * ratio, 0.25) - 1.0));
        }
    }
    // Reduces the lowest band only; once the factor would pass 1, the value is left as it is.
    const double k = 0.4 + 0.32 * std::pow (nm[0], 0.2);
    if (k <= 1.0)
        nm[0] *= k;
    return nm;
}
} // namespace

LoudnessResult zwickerLoudness (const LevelArray& levels)
{
    const auto nm = coreLoudness (levels);
    double z = 0.0, n1 = 0.0, n = 0.0;
    int j = 0;
    for (int i = 0; i <= 20; ++i)
    {
        const double limit = zup[i] + 0.0001;
        // The small margin makes the walk end just past the band edge, so rounding cannot leave a
        // sliver of the band to process again.
        const int ig = std::min (std::max (i - 1, 0), 7);
        for (int guard = 0; z < limit && guard < 999; ++guard)
        {
            double n2;
            if (n1 <= nm[(size_t) i])
            {
                // A rise is a vertical step without area, and it restarts the slope table at the
                // first entry below the new value. When a slope has just landed on the band's own
                // value, j is already right and is kept.
                if (n1 < nm[(size_t) i])
                {
                    j = 0;
                    while (j < 17 && !(rns[j] < nm[(size_t) i]))
                        ++j;
                }
                n += nm[(size_t) i] * (limit - z);
                z = limit;
                n2 = nm[(size_t) i];
            }
            else
            {
                // A fall goes in segments, each ending at the next table value or at the band's
                // own loudness. From 10 to 8 in band 2, it first drops to 9 at slope 3.8, which
                // takes 0.263 Bark, then to 8 at slope 3.0, which takes 0.333 Bark.
                n2 = std::max (rns[j], nm[(size_t) i]);
                const double slope = usl[j][ig];
                double dz = (n1 - n2) / slope;
                // A segment that would cross the band edge is cut there, and the next band
                // continues from the height reached, with its own slope column.
                if (z + dz > limit)
                {
                    dz = limit - z;
                    n2 = n1 - dz * slope;
                }
                n += dz * (n1 + n2) / 2.0;
                z += dz;
                // Exact comparison works because n2 was copied from the table when the segment ran
                // to its end.
                if (n2 == rns[j])
                    j = std::min (j + 1, 17);
            }
            n1 = n2;
        }
    }
    LoudnessResult result;
    result.sone = std::max (n, 0.0);
    // From 1 sone up, each doubling adds 10 phon: 1 sone is 40 and 2 sone is 50. Below that a
    // power law applies, and silence reads 3 phon.
    result.phon = result.sone >= 1.0 ? 10.0 * std::log2 (result.sone) + 40.0
                                     : std::max (3.0, 40.0 * std::pow (result.sone + 0.0005, 0.35));
    return result;
}
