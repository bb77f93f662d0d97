/*
 * Checks the conversion from power to LUFS at and around its floor, and the gain curve of the high
 * shelf design. The curve comes from evaluating the transfer function on the coefficients, so no
 * samples are filtered.
 */
#include "balance/libdsp/LoudnessUnits.h"
#include "balance/libdsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

TEST (LoudnessUnits, PowerToLufsFloorsSilenceAndKeepsNaN)
{
    // The -0.691 offset is added after flooring at -200 dB, so zero and negative power share one
    // finite result.
    EXPECT_NEAR (powerToLufs (0.0), -200.691, 1e-9);
    EXPECT_NEAR (powerToLufs (-1.0), -200.691, 1e-9);
    EXPECT_NEAR (powerToLufs (1.0), -0.691, 1e-12);
    EXPECT_NEAR (powerToLufs (0.01), -20.691, 1e-12);
    EXPECT_TRUE (std::isnan (powerToLufs (std::nan (""))));
}

TEST (LoudnessUnits, HighShelfReachesItsGainAboveTheCorner)
{
    Biquad shelf;
    designHighShelf (shelf, 48000.0, 2000.0, 6.0);
    const auto at = [&] (double f)
    {
        // One factor of z is one sample of delay.
        const auto z = std::polar (1.0, -2.0 * std::numbers::pi * f / 48000.0);
        return 20.0 * std::log10 (std::abs ((shelf.b0 + shelf.b1 * z + shelf.b2 * z * z) /
                                            (1.0 + shelf.a1 * z + shelf.a2 * z * z)));
    };
    EXPECT_NEAR (at (20.0), 0.0, 0.01);
    // At the corner a shelf has half its gain in decibels.
    EXPECT_NEAR (at (2000.0), 3.0, 1e-9);
    EXPECT_NEAR (at (23999.0), 6.0, 0.01);
    // Its state is untouched by a design.
    EXPECT_EQ (shelf.y1, 0.0);
}
