/*
 * Sends sines through a freshly initialised third-octave filter bank and compares the band mean
 * squares it returns, in dB, with theory. The bank keeps filter state between thirdOctaveEnergies
 * calls, so the sine helper feeds it two consecutive blocks and reads the second. Other checks
 * cover band centres and names, a band too close to Nyquist, the sum over channels, empty input
 * and recovery from NaN.
 */
#include "plugins/dsp/ThirdOctaveBank.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cantabel::test;

namespace
{
// Band mean squares of a unit sine after a settling second.
BandArray bandsOfSine (double fs, double frequency)
{
    ThirdOctaveBank bank;
    initThirdOctaveBank (bank, fs, 1);
    // Two seconds of tone in two blocks: the first result is overwritten, so the start-up of the
    // filters stays out of it. The bank must not be initialised again in between.
    const int n = (int) fs * 2;
    const auto tone = sine (frequency, 1.0, fs, n);
    const float* ch[1] = { tone.data() };
    BandArray out;
    thirdOctaveEnergies (bank, ch, 1, n / 2, out);
    const float* rest[1] = { tone.data() + n / 2 };
    thirdOctaveEnergies (bank, rest, 1, n / 2, out);
    return out;
}

// |H| of the analogue band-pass the band maps to, at a frequency.
double analogueBandDb (double fs, double centre, double frequency)
{
    const double omega = std::tan (std::numbers::pi * frequency / fs) / std::tan (std::numbers::pi * centre / fs);
    // Q of a band a third of an octave wide, 1 / (2^(1/6) - 2^(-1/6)) = 4.318. Where the tan
    // warping is negligible the upper edge has omega = 1.122, so re = -0.26, im = 0.26 and the
    // result is -3.01 dB; at the centre re is 0 and it is 0 dB.
    const double q = 4.318;
    const double re = 1.0 - omega * omega, im = omega / q;
    return powerDb ((im * im) / (re * re + im * im));
}
} // namespace

TEST (ThirdOctaveBank, CentresAndNames)
{
    EXPECT_NEAR (bankBandCentre (0), 19.686, 0.001);
    EXPECT_EQ (bankBandCentre (17), 1000.0);
    EXPECT_NEAR (bankBandCentre (30), 20158.7, 0.1);
    // The named bands start one later than the bank's, so name index 16 is bank band 17.
    EXPECT_EQ (thirdOctaveCentre (16), bankBandCentre (17));
    EXPECT_STREQ (thirdOctaveBandName (0), "25 Hz");
    EXPECT_STREQ (thirdOctaveBandName (1), "31,5 Hz");
    EXPECT_STREQ (thirdOctaveBandName (16), "1 kHz");
    EXPECT_STREQ (thirdOctaveBandName (27), "12,5 kHz");
    EXPECT_STREQ (thirdOctaveBandName (28), "");
}

TEST (ThirdOctaveBank, SinesPassTheirBandAtFullGainAndTheEdgesNearHalfPower)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int k = 0; k < bankBandCount; ++k)
        {
            const double c = bankBandCentre (k);
            if (c >= 0.45 * fs)
                continue;
            // A unit sine has mean square 0.5.
            EXPECT_NEAR (powerDb (bandsOfSine (fs, c)[(size_t) k] / 0.5), 0.0, 0.05) << fs << " band " << k;
            // Higher up the tan warping narrows the band, so its nominal edges fall away from half
            // power.
            if (c > 5000.0)
                continue;
            for (double edge : { c / std::pow (2.0, 1.0 / 6.0), c * std::pow (2.0, 1.0 / 6.0) })
            {
                const double db = powerDb (bandsOfSine (fs, edge)[(size_t) k] / 0.5);
                EXPECT_NEAR (db, -3.0, 0.5) << fs << " band " << k << " at " << edge;
                EXPECT_NEAR (db, analogueBandDb (fs, c, edge), 0.05) << fs << " band " << k;
            }
        }
}

TEST (ThirdOctaveBank, BandsFromNinePercentUnderNyquistStaySilent)
{
    // This sine, 19756 Hz, is under Nyquist and near the centre, but the centre itself is over
    // 0.45 * 44100 = 19845 Hz, so the band must give exactly 0.
    const auto at441 = bandsOfSine (44100.0, bankBandCentre (30) * 0.98);
    EXPECT_EQ (at441[30], 0.0);
    const auto at48 = bandsOfSine (48000.0, bankBandCentre (30));
    EXPECT_NEAR (powerDb (at48[30] / 0.5), 0.0, 0.05);
    ThirdOctaveBank bank;
    initThirdOctaveBank (bank, 44100.0, 1);
    EXPECT_EQ (bank.channels[0][30].b0, 0.0);
    EXPECT_NE (bank.channels[0][29].b0, 0.0);
}

TEST (ThirdOctaveBank, ChannelsSumUnpreparedOnesAreIgnoredAndNaNDoesNotStick)
{
    const double fs = 48000.0;
    const auto tone = sine (1000.0, 1.0, fs, 9600);
    ThirdOctaveBank two;
    initThirdOctaveBank (two, fs, 2);
    const float* ch[3] = { tone.data(), tone.data(), tone.data() };
    BandArray both, once;
    // Three pointers go in but the bank was prepared for two, so the sum is twice one channel, not
    // three times.
    thirdOctaveEnergies (two, ch, 3, 9600, both);
    ThirdOctaveBank one;
    initThirdOctaveBank (one, fs, 1);
    thirdOctaveEnergies (one, ch, 1, 9600, once);
    for (int k = 0; k < bankBandCount; ++k)
        EXPECT_DOUBLE_EQ (both[(size_t) k], 2.0 * once[(size_t) k]);

    BandArray none;
    // Pre-filled with 5 to show that a call with no samples writes zeros and does not leave the
    // array as it was.
    fillBandArray (none, 5.0);
    thirdOctaveEnergies (one, ch, 1, 0, none);
    for (double v : none)
        EXPECT_EQ (v, 0.0);

    auto broken = sine (1000.0, 1.0, fs, 96000);
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    const float* b[1] = { broken.data() };
    ThirdOctaveBank bank;
    initThirdOctaveBank (bank, fs, 1);
    BandArray out;
    thirdOctaveEnergies (bank, b, 1, 48000, out);
    // This half holds no NaN, so a bad value here could come only from filter state kept from the
    // first half.
    const float* later[1] = { broken.data() + 48000 };
    thirdOctaveEnergies (bank, later, 1, 48000, out);
    for (double v : out)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_NEAR (powerDb (out[17] / 0.5), 0.0, 0.05);
    clearBandStates (bank);
    EXPECT_EQ (bank.channels[0][17].y1, 0.0);
}
