/*
 * Checks the biquad designs of the track equaliser, the chain that runs them and the equaliser
 * that decides when to redesign them. Expected responses come from analogue prototypes written out
 * in the test and evaluated at a warped frequency; measured sines then hold processBiquads to the
 * same response. The equaliser test follows eqGeneration, which triggers a redesign when it
 * changes, and eqActiva, which leaves the audio alone when false.
 */
#include "plugins/dsp/TrackEqualiser.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <limits>

using namespace cantabel::test;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
constexpr double probes[] = { 20.0, 55.0, 130.0, 400.0, 1000.0, 2500.0, 6000.0, 11000.0, 16000.0, 20000.0 };

// The analogue prototypes the RBJ designs map to through the bilinear
// transform, warped so the design frequency lands exactly: |H|^2 at a
// digital frequency.
double analogue (double fs, double f0, double f, const std::function<std::complex<double> (std::complex<double>)>& h)
{
    // The tan ratio makes omega 1 at f0 whatever the rate, so h is written for a design frequency
    // of 1 and evaluated at s = j omega.
    const double omega = std::tan (std::numbers::pi * f / fs) / std::tan (std::numbers::pi * f0 / fs);
    return std::norm (h ({ 0.0, omega }));
}

// The filter comes by value, so the caller's delay state is not changed and can't leak from one
// frequency to the next.
double sineGainDb (Biquad filter, double fs, double frequency)
{
    const int n = (int) fs;
    auto x = sine (frequency, 0.5, fs, 2 * n);
    processBiquads (&filter, 1, x.data(), 2 * n);
    // A sine of amplitude 0.5 has mean square 0.125. The first second is left out as settling
    // time, and the second one holds whole cycles of the whole-number frequencies used.
    return powerDb (meanSquare (x.data() + n, n) / 0.125);
}
} // namespace

TEST (TrackFilters, DesignsMatchTheirAnaloguePrototypes)
{
    for (double fs : rates)
        for (double f0 : { 80.0, 1000.0, 7000.0 })
        {
            Biquad hp, peak, shelf;
            const double q = 1.0 / std::sqrt (2.0);
            designHighPass (hp, fs, f0, q);
            designPeaking (peak, fs, f0, 1.0, 6.0);
            designHighShelf (shelf, fs, f0, -4.5);
            // The exponent divides by 40, not 20, because the gain enters the prototypes twice: at
            // the centre the peak is a / (1 / a) = a * a = 10^(6/20), which is 6 dB.
            const double a = std::pow (10.0, 6.0 / 40.0), s = std::pow (10.0, -4.5 / 40.0);
            for (double f : probes)
            {
                if (f >= 0.45 * fs)
                    continue;
                const auto hpRef = [q] (std::complex<double> p) { return p * p / (p * p + p / q + 1.0); };
                const auto peakRef = [a] (std::complex<double> p)
                { return (p * p + p * a + 1.0) / (p * p + p / a + 1.0); };
                // Slope 1: 1/Q = sqrt 2.
                const auto shelfRef = [s] (std::complex<double> p)
                {
                    const double r = std::sqrt (s) * std::sqrt (2.0);
                    // At p = 0 this is 1, and for large p it tends to s * s, the full -4.5 dB. At
                    // the corner, p = j, the magnitude is s, half of that in dB.
                    return s * (s * p * p + r * p + 1.0) / (p * p + r * p + s);
                };
                EXPECT_NEAR (powerDb (powerResponse (hp, fs, f)), powerDb (analogue (fs, f0, f, hpRef)), 1e-6)
                    << fs << " " << f0 << " " << f;
                EXPECT_NEAR (powerDb (powerResponse (peak, fs, f)), powerDb (analogue (fs, f0, f, peakRef)), 1e-6)
                    << fs << " " << f0 << " " << f;
                EXPECT_NEAR (powerDb (powerResponse (shelf, fs, f)), powerDb (analogue (fs, f0, f, shelfRef)), 1e-6)
                    << fs << " " << f0 << " " << f;
            }
            // The landmarks: -3.01 dB at the corner, the full gain at the centre,
            // half the shelf gain at its corner.
            EXPECT_NEAR (powerDb (powerResponse (hp, fs, f0)), -3.0103, 1e-4);
            EXPECT_NEAR (powerDb (powerResponse (peak, fs, f0)), 6.0, 1e-9);
            EXPECT_NEAR (powerDb (powerResponse (shelf, fs, f0)), -2.25, 1e-9);
        }
}

TEST (TrackFilters, SinesThroughTheFiltersMatchTheResponse)
{
    for (double fs : rates)
    {
        Biquad hp, peak, shelf;
        designHighPass (hp, fs, 200.0, 0.70710678);
        designPeaking (peak, fs, 900.0, 1.0, -3.5);
        designHighShelf (shelf, fs, 5000.0, 4.0);
        for (double f : { 100.0, 200.0, 900.0, 3000.0, 12000.0 })
            for (const Biquad& filter : { hp, peak, shelf })
                EXPECT_NEAR (sineGainDb (filter, fs, f), powerDb (powerResponse (filter, fs, f)), 0.02)
                    << fs << " " << f;
    }
}

TEST (TrackFilters, FrequenciesAreLimitedAndBadRatesDesignAt48kHz)
{
    Biquad asked, limit;
    // 30000 Hz is over Nyquist and is brought down to 0.45 * 48000 = 21600 Hz. Both designs then
    // start from the same numbers, so exact equality can be asked for.
    designHighPass (asked, 48000.0, 30000.0, 0.7);
    designHighPass (limit, 48000.0, 21600.0, 0.7);
    EXPECT_EQ (asked.b0, limit.b0);
    EXPECT_EQ (asked.a1, limit.a1);
    Biquad shelfAsked, shelfLimit;
    designHighShelf (shelfAsked, 96000.0, 50000.0, 3.0);
    designHighShelf (shelfLimit, 96000.0, 43200.0, 3.0);
    EXPECT_EQ (shelfAsked.b1, shelfLimit.b1);
    Biquad bad, good;
    designPeaking (bad, 0.0, 1000.0, 1.0, 3.0);
    designPeaking (good, 48000.0, 1000.0, 1.0, 3.0);
    EXPECT_EQ (bad.b0, good.b0);
    EXPECT_TRUE (std::isfinite (bad.a2));
}

TEST (TrackFilters, MudCutNeverDeepensABodyCutPastFourDb)
{
    // The cases fit one rule: a mud cut may take body and mud together no lower than -4 dB. Body
    // -2 leaves room for -2 of the -3 asked for and body -5 leaves none, while a body boost does
    // not deepen the cut. A positive mud gain gives 0.
    struct Case
    {
        double body, mud, expected;
    };
    for (auto c :
         { Case{ -2.0, -3.0, -2.0 }, Case{ -5.0, -3.0, 0.0 }, Case{ 2.0, -3.0, -3.0 }, Case{ 0.0, -3.0, -3.0 },
           Case{ -1.0, -3.0, -3.0 }, Case{ -4.0, -2.0, 0.0 }, Case{ -0.5, -1.0, -1.0 }, Case{ 1.0, 2.0, 0.0 } })
        EXPECT_DOUBLE_EQ (mudGain (c.body, c.mud), c.expected) << c.body << " " << c.mud;
}

TEST (TrackFilters, EqualiserRunsOnlyWithSomethingToDo)
{
    const double fs = 48000.0;
    TrackEqualiser eq;
    prepareTrackEqualiser (eq, fs, 1);
    ASSERT_EQ (eq.sets.size(), 2u);
    const auto tone = sine (300.0, 0.5, fs, 4800);
    auto left = tone, right = tone;
    float* ch[2] = { left.data(), right.data() };

    TrackEqSettings settings;
    rebuildCorrectionFilters (eq, settings, ch, 2, 4800);
    EXPECT_EQ (left, tone);
    // The generation counts as seen even though these settings gave the filters nothing to do.
    EXPECT_EQ (eq.seenGeneration, settings.eqGeneration);

    // Brilliance gain without a frequency: that stage passes, the others run.
    settings.brilloDb = 3.0f;
    settings.cuerpoHz = 300.0f;
    settings.cuerpoDb = -3.0f;
    settings.eqGeneration = 2;
    rebuildCorrectionFilters (eq, settings, ch, 2, 4800);
    // b0 of 1 and a1 of 0 let the signal through. Stage 1, designed from cuerpoHz and cuerpoDb, is
    // centred on the 300 Hz tone, hence the full -3 dB below.
    EXPECT_EQ (eq.sets[0][2].b0, 1.0);
    EXPECT_EQ (eq.sets[0][2].a1, 0.0);
    EXPECT_NEAR (powerDb (meanSquare (left.data() + 2400, 2400) / 0.125), -3.0, 0.05);
    // Equal inputs must give equal outputs; filter state shared between the channels would make
    // them differ.
    EXPECT_EQ (left, right);

    // Switched off: the audio is left alone though the filters stay designed.
    settings.eqActiva = false;
    auto untouched = tone;
    float* one[1] = { untouched.data() };
    rebuildCorrectionFilters (eq, settings, one, 1, 4800);
    EXPECT_EQ (untouched, tone);

    // The same generation does not redesign: a changed value waits for it.
    settings.eqActiva = true;
    // The gain changes while eqGeneration stays at 2, so the coefficients hold until it becomes 3.
    // Code that edits a setting must therefore change the generation too. Ten samples are enough,
    // as the coefficients alone are compared.
    settings.cuerpoDb = 6.0f;
    const double before = eq.sets[0][1].b0;
    rebuildCorrectionFilters (eq, settings, one, 1, 10);
    EXPECT_EQ (eq.sets[0][1].b0, before);
    settings.eqGeneration = 3;
    rebuildCorrectionFilters (eq, settings, one, 1, 10);
    EXPECT_NE (eq.sets[0][1].b0, before);
}

TEST (TrackFilters, NonFiniteSampleLeavesAsSilenceAndDoesNotStick)
{
    const double fs = 48000.0;
    Biquad chain[2];
    designHighPass (chain[0], fs, 100.0, 0.7071);
    designPeaking (chain[1], fs, 1000.0, 1.0, 3.0);
    auto x = sine (1000.0, 0.5, fs, 9600);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[101] = -std::numeric_limits<float>::infinity();
    processBiquads (chain, 2, x.data(), 9600);
    // Both bad samples must leave as exactly 0. A NaN kept in the delay state would spread through
    // the feedback to the rest of the block.
    EXPECT_EQ (x[100], 0.0f);
    EXPECT_EQ (x[101], 0.0f);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
    // 1000 Hz is the centre of the peak and far above the 100 Hz corner, so the chain gives the
    // peak's 3 dB.
    EXPECT_NEAR (powerDb (meanSquare (x.data() + 4800, 4800) / 0.125), 3.0, 0.05);
}
