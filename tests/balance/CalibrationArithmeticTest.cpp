/*
 * Checks the pure arithmetic of the calibration: the order of the tracks, the level each one
 * should have, and the corrections that follow. A track number packs a part and its variant, as 45
 * * variant + part, with long, short and layer as variants 0, 1 and 2, so tracks run from 0 to
 * 134. The order tests go from ordinal to track and back again, while the target tests feed levels
 * by track number and use NaN for a track that was not measured.
 */
#include "balance/libbase/CalibrationTargets.h"
#include "balance/libdsp/LoudnessUnits.h"
#include "balance/libbase/TrackLayout.h"
#include "model/libbase/PartCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Bit p of the mask stands for part p, so a mask with only bit 11 leaves the violin alone.
TrackLayout layoutOf (bool split, bool layer, uint64_t mask = allMeterPartsMask)
{
    TrackLayout l;
    l.split = split;
    l.layer = layer;
    l.mask = mask;
    return l;
}

// Equal where measured, NaN together where not.
bool sameDeviations (const std::vector<double>& a, const std::vector<double>& b)
{
    // Vectors of different length are unequal at once, which also keeps b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::isnan (a[i]) != std::isnan (b[i]) || (!std::isnan (a[i]) && std::abs (a[i] - b[i]) > 1e-12))
            return false;
    return true;
}
} // namespace

TEST (CalibrationOrder, CountsAndOrdinalsFollowTheLayout)
{
    // The guide's bit 16 is set as well but yields no track, so these four parts give three long
    // tracks, and only the flute and the violin add a short one.
    const uint64_t fewParts = (uint64_t (1) << 0) | (uint64_t (1) << 11) | (uint64_t (1) << 8) | (uint64_t (1) << 16);
    struct Case
    {
        const char* name;
        TrackLayout layout;
        int count;
    };
    // 44 is the 45 parts less the guide. A split or layer pass adds 31: those 44 less the twelve
    // percussion parts 24 to 35 and the timpani.
    const Case cases[] = {
        { "all off", layoutOf (false, false), 44 },
        { "split", layoutOf (true, false), 44 + 31 },
        { "layer", layoutOf (false, true), 44 + 31 },
        { "split and layer", layoutOf (true, true), 44 + 31 + 31 },
        { "flute, violin, timpani and guide, split", layoutOf (true, false, fewParts), 3 + 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (countActiveTracks (c.layout), c.count);
        EXPECT_EQ (nthActiveTrack (c.layout, -1), -1);
        EXPECT_EQ (nthActiveTrack (c.layout, c.count), -1);
        // The set catches a track handed out twice, which the count of loop turns alone would not
        // show.
        std::set<int> seen;
        int lastVariant = 0;
        for (int n = 0; n < c.count; ++n)
        {
            const int track = nthActiveTrack (c.layout, n);
            ASSERT_TRUE (trackExists (c.layout, track));
            // The two functions must be inverses over the whole range 0 to count - 1.
            EXPECT_EQ (activeTrackOrdinal (c.layout, track), n);
            EXPECT_GE (track / partCount, lastVariant); // every long track first
            lastVariant = track / partCount;
            seen.insert (track);
        }
        EXPECT_EQ ((int) seen.size(), c.count);
        // The guide in its three variants: 16, 45 + 16 and 90 + 16.
        for (const int guide : { 16, 61, 106 })
            EXPECT_EQ (activeTrackOrdinal (c.layout, guide), -1);
        EXPECT_EQ (activeTrackOrdinal (c.layout, -1), -1);
        // 135 is 3 * 45, the first number past the last layer track.
        EXPECT_EQ (activeTrackOrdinal (c.layout, 135), -1);
    }
}

TEST (CalibrationOrder, ScoreOrderWithinEachPass)
{
    const auto split = layoutOf (true, false);
    EXPECT_EQ (nthActiveTrack (split, 0), 19);
    EXPECT_EQ (nthActiveTrack (split, 1), 0);
    // Ordinal 43 is the last of the 44 long tracks, so the short pass begins at 44 with the same
    // part as ordinal 0.
    EXPECT_EQ (nthActiveTrack (split, 43), 15);
    EXPECT_EQ (nthActiveTrack (split, 44), 45 + 19); // first short track
    // The timpani and the percussion only ever have their long track.
    for (const int part : { 8, 24, 30, 35 })
    {
        EXPECT_GE (activeTrackOrdinal (split, part), 0);
        EXPECT_EQ (activeTrackOrdinal (split, 45 + part), -1);
        EXPECT_EQ (activeTrackOrdinal (layoutOf (true, true), 90 + part), -1);
    }
    // A woodwind has its long and its short track.
    EXPECT_LT (activeTrackOrdinal (split, 2), 44);
    // Track 47 is 45 + 2, the short track of the woodwind checked just before.
    EXPECT_GE (activeTrackOrdinal (split, 47), 44);
    EXPECT_EQ (activeTrackOrdinal (layoutOf (false, false), 47), -1);
    // A part missing from the mask has no track.
    EXPECT_EQ (activeTrackOrdinal (layoutOf (true, false, uint64_t (1) << 11), 2), -1);
    // With the violin alone, ordinal 0 is its long track 11 and ordinal 1 its short track 45 + 11
    // = 56.
    EXPECT_EQ (nthActiveTrack (layoutOf (true, false, uint64_t (1) << 11), 1), 56);
}

TEST (CalibrationOrder, DisplayNamesCarryTheTrackKind)
{
    const auto violin = partLabel (11);
    EXPECT_EQ (trackDisplayName (11, false), violin);
    EXPECT_EQ (trackDisplayName (11, true), violin + " (largo)");
    EXPECT_EQ (trackDisplayName (56, true), violin + " (corto)");
    // Track 101 is 90 + 11. The layer suffix appears even with split off, unlike the suffix of the
    // long track.
    EXPECT_EQ (trackDisplayName (101, false), violin + " (capa)");
    EXPECT_EQ (trackDisplayName (8, true), partLabel (8)); // the timpani has no short track
    EXPECT_EQ (trackDisplayName (135, true), juce::String());
}

TEST (CalibrationTargets, OffsetsFollowFamilyTrimAndVariant)
{
    // Five different trims, so that a part put in the wrong family gives a wrong sum.
    const FamilyTrims trims{ 1.0, 2.0, 3.0, 4.0, 5.0 };
    struct Case
    {
        int track;
        double target;
    };
    // Each target is the family trim plus the part's own offset, and a short track lies 3 dB lower
    // and a layer track 9 dB lower. The guide stays at 0 whatever the trims.
    const Case cases[] = {
        { 11, 1.0 },            // violin: strings, 0
        { 45 + 11, 1.0 - 3.0 }, // its short track
        { 90 + 11, 1.0 - 9.0 }, // its layer track
        { 17, 2.0 - 10.0 },     // woodwind
        { 37, 2.0 - 4.0 },      // woodwind beyond partFamily's list
        { 41, 3.0 - 3.0 },      // brass
        { 34, 4.0 - 12.0 },     // percussion
        { 8, 4.0 - 2.0 },       // timpani
        { 9, 5.0 - 4.0 },       // other
        { 16, 0.0 },            // melody guide
        { 61, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (partTargetOffset (c.track, trims), c.target) << c.track;
}

TEST (CalibrationTargets, DeviationsAreRelativeToTheMedian)
{
    const FamilyTrims none{};
    const double nan = std::nan ("");
    // With no measured track there is no median: deviations stay NaN, but corrections become 0 so
    // that they can be applied as they are.
    std::vector<double> levels (135, nan);
    EXPECT_TRUE (std::isnan (computeDeviations (levels, none)[0]));
    EXPECT_EQ (computeCorrections (levels, none), std::vector<double> (135, 0.0));

    // A single measured track is its own median, so it deviates by 0 at any level.
    levels[11] = -20.0;
    EXPECT_DOUBLE_EQ (computeDeviations (levels, none)[11], 0.0);

    levels[0] = -20.0; // flute target -6: 6 dB too loud against the violin
    // Less their targets the levels are -14 for the flute and -20 for the violin. The median of
    // two is their mean, -17, hence +3 and -3.
    auto d = computeDeviations (levels, none);
    EXPECT_DOUBLE_EQ (d[0], 3.0);
    EXPECT_DOUBLE_EQ (d[11], -3.0);
    EXPECT_TRUE (std::isnan (d[1]));

    levels[4] = -10.0; // horn, target -2
    d = computeDeviations (levels, none);
    // A correction is the deviation with its sign turned: the horn's -10 + 2 = -8 lies 6 above the
    // median -14 and gets -6.
    const auto c = computeCorrections (levels, none);
    EXPECT_DOUBLE_EQ (d[0], 0.0); // the median of -20, -14, -8
    EXPECT_DOUBLE_EQ (c[4], -6.0);
    EXPECT_DOUBLE_EQ (c[11], 6.0);
    EXPECT_DOUBLE_EQ (c[1], 0.0);

    // Equal trims change nothing.
    EXPECT_TRUE (sameDeviations (computeDeviations (levels, FamilyTrims{ 2.5, 2.5, 2.5, 2.5, 2.5 }), d));
    // Other trims do.
    EXPECT_FALSE (sameDeviations (computeDeviations (levels, FamilyTrims{ 3.0, 0.0, 0.0, 0.0, 0.0 }), d));

    // The deviation is now 202 + 14 = 216 dB, and the correction stops at the limit of -24.
    levels[4] = 200.0;
    EXPECT_DOUBLE_EQ (computeCorrections (levels, none)[4], -24.0);
    EXPECT_EQ (computeDeviations ({}, none), std::vector<double>());
}

TEST (CalibrationTargets, VelocityAndLoudnessUnits)
{
    // The values fit 100 * 10^(dB / 40) rounded and held to 1..127: 4 dB gives 125.9, so 126, and
    // 6 dB gives 141, so 127. NaN gives -1, which is no velocity.
    EXPECT_EQ (dbToVelocity (0.0), 100);
    EXPECT_EQ (dbToVelocity (6.0), 127);
    EXPECT_EQ (dbToVelocity (-100.0), 1);
    EXPECT_EQ (dbToVelocity (4.0), 126);
    EXPECT_EQ (dbToVelocity (-6.0), 71);
    EXPECT_EQ (dbToVelocity (std::nan ("")), -1);
    // Zero power must not give minus infinity: the result is -0.691 - 200, the loudness of a power
    // of 1e-20.
    EXPECT_NEAR (powerToLufs (0.0), -200.691, 1e-9);
}
