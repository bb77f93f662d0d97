/*
 * Checks the two-stage K-weighting filter, a shelf and a high-pass, and the mean square measured
 * through it. A filter is designed for a rate first, which also sets up the channel states of both
 * stages; measuring then adds states if more channels arrive.
 */
#include "plugins/dsp/KWeightingFilter.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

using namespace cantabel::test;

TEST (KWeightingFilter, DesignAt48kHzGivesThePublishedCoefficients)
{
    KWeightingFilter filter;
    designKWeighting (filter, 48000.0, 2);
    EXPECT_NEAR (filter.shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (filter.shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (filter.shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (filter.shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (filter.shelf.a2, 0.73248077421585, 1e-12);
    // The numerator sums to 1 - 2 + 1 = 0, so a constant input is blocked entirely.
    EXPECT_EQ (filter.highPass.b0, 1.0);
    EXPECT_EQ (filter.highPass.b1, -2.0);
    EXPECT_EQ (filter.highPass.b2, 1.0);
    EXPECT_NEAR (filter.highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (filter.highPass.a2, 0.99007225036621, 1e-12);
    EXPECT_EQ (filter.shelfStates.size(), 2u);
    EXPECT_EQ (filter.highPassStates.size(), 2u);

    // A rate of 0 or less would give NaN coefficients: it designs at 48000.
    for (double bad : { 0.0, -44100.0 })
    {
        KWeightingFilter fallback;
        designKWeighting (fallback, bad, 0);
        EXPECT_EQ (fallback.shelf.b0, filter.shelf.b0);
        EXPECT_EQ (fallback.highPass.a2, filter.highPass.a2);
        // Zero channels still leave one state.
        EXPECT_EQ (fallback.shelfStates.size(), 1u);
    }
}

TEST (KWeightingFilter, MeanSquareSumsChannelsAndGrowsStates)
{
    KWeightingFilter filter;
    designKWeighting (filter, 48000.0, 1);
    const auto tone = sine (1000.0, 1.0, 48000.0, 48000);
    const float* ch[3] = { tone.data(), tone.data(), tone.data() };
    // No samples or no channels give 0 rather than a division by zero.
    EXPECT_EQ (kWeightedMeanSquare (filter, ch, 3, 0), 0.0);
    EXPECT_EQ (kWeightedMeanSquare (filter, ch, 0, 100), 0.0);
    // Designed for one channel and given three, so the states must reach three per stage. The
    // result is a sum over channels: dividing by 3 and by 0.5, the mean square of a full-scale
    // sine, leaves the filter's gain.
    const double three = kWeightedMeanSquare (filter, ch, 3, 48000);
    EXPECT_EQ (filter.shelfStates.size(), 3u);
    EXPECT_EQ (filter.highPassStates.size(), 3u);
    // 1 kHz gains about +0.69 dB through the weighting; each channel weighs 1.
    EXPECT_NEAR (10.0 * std::log10 (three / 3.0 / 0.5), 0.691, 0.02);
    freeKWeightingState (filter);
    EXPECT_TRUE (filter.shelfStates.empty());
}
