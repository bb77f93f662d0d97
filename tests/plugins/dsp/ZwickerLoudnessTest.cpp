#include "plugins/dsp/ZwickerLoudness.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LoudnessZwicker, AnnexSpectrumGivesItsPublishedLoudness)
{
    // The stationary test spectrum of ISO 532-1, 25 Hz to 12.5 kHz.
    const LevelArray spectrum = { -60, -60, 78, 79, 89, 72, 80, 89, 75, 87, 85, 79, 86, 80,
                                  71,  70,  72, 71, 72, 74, 69, 65, 67, 77, 68, 58, 45, 30 };
    const auto result = zwickerLoudness (spectrum);
    EXPECT_NEAR (result.sone, 83.296, 83.296 * 0.001);
    EXPECT_NEAR (result.phon, 10.0 * std::log2 (result.sone) + 40.0, 1e-12);
}

TEST (LoudnessZwicker, LoudnessLevelFollowsTheStandardCurve)
{
    // Below the threshold in quiet everywhere: nothing, and the floor of 3 phon.
    LevelArray quiet;
    quiet.fill (-10.0);
    const auto silent = zwickerLoudness (quiet);
    EXPECT_EQ (silent.sone, 0.0);
    EXPECT_EQ (silent.phon, 3.0);
    // At 0 dB the ear-canal gain lifts 1.6 to 5 kHz just over the threshold.
    quiet.fill (0.0);
    const auto threshold = zwickerLoudness (quiet);
    EXPECT_GT (threshold.sone, 0.0);
    EXPECT_LT (threshold.sone, 0.01);
    EXPECT_LT (threshold.phon, 6.0);

    // A lone 1 kHz band: about 1 sone at 40 dB, more with every step up, the
    // level by the doubling rule above 1 sone and the power law below.
    double previous = 0.0;
    for (double db : { 20.0, 30.0, 40.0, 50.0, 60.0, 80.0, 100.0 })
    {
        LevelArray levels;
        levels.fill (-100.0);
        levels[16] = db;
        const auto r = zwickerLoudness (levels);
        EXPECT_GT (r.sone, previous) << db;
        previous = r.sone;
        EXPECT_NEAR (r.phon,
                     r.sone >= 1.0 ? 10.0 * std::log2 (r.sone) + 40.0
                                   : std::max (3.0, 40.0 * std::pow (r.sone + 0.0005, 0.35)),
                     1e-12);
        if (db == 40.0)
        {
            EXPECT_NEAR (r.sone, 1.0, 0.08);
            EXPECT_NEAR (r.phon, 40.0, 2.0);
        }
        if (db >= 50.0)
            EXPECT_NEAR (r.phon, db, 0.1 * db) << db;
    }
}
