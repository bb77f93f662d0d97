/*
 * Tests the random choices behind a melody: which scale step comes next and how a bar is cut into
 * note values. pitchCandidateWeights rates the steps -7 to 7, scorePitchCandidates draws one of
 * them, and chooseNoteDuration fills a bar from a palette. Since several factors multiply into a
 * weight, the tests often compare ratios in which the shared ones cancel. The learned style is
 * process-wide and feeds the weights, so plain weights have to be taken before anything is taught.
 */
#include "GeneratorTestSupport.h"

#include "form/NoteChoice.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace
{
NoteChoiceContext contextWith (double randomness, double stepsLeaps, int contour,
                               std::vector<int32_t> scale = { 0, 2, 4, 5, 7, 9, 11 })
{
    NoteChoiceContext c;
    c.randomness = randomness;
    c.stepsLeaps = stepsLeaps;
    c.contourMode = contour;
    c.scale = std::move (scale);
    c.currentPitch = c.basePitch;
    return c;
}

size_t indexOf (int offset)
{
    return (size_t) (offset + 7);
}

struct NoteChoiceDraws : cantabel::test::FreshLearnedStyle
{
};
} // namespace

TEST (NoteChoice, UniformDrawIsTheStandardCanonicalReal)
{
    // Both engines start alike. uniformDraw must also use up as many engine values as the standard
    // function, two per double, or the sequences part at the next turn.
    std::mt19937 a (5489u), b (5489u);
    for (int i = 0; i < 2000; ++i)
    {
        const double mine = uniformDraw (a);
        ASSERT_EQ (mine, (std::generate_canonical<double, 53> (b)));
        ASSERT_GE (mine, 0.0);
        ASSERT_LT (mine, 1.0);
    }
}

TEST (NoteChoice, PitchOfStepWalksTheScaleAcrossOctaves)
{
    // Steps divide by the scale size rounding down: -6 in a scale of five is octave -2, index 4,
    // so 72 - 24 + 9 = 57.
    const auto c = contextWith (0.5, 0.7, 0, { 0, 2, 4, 7, 9 });
    const std::pair<int, int> cases[] = { { 0, 72 },  { 1, 74 },  { 4, 81 },  { 5, 84 },  { 7, 88 },
                                          { -1, 69 }, { -5, 60 }, { -6, 57 }, { -11, 45 } };
    for (const auto& [step, pitch] : cases)
        EXPECT_EQ (c.pitchOfStep (step), pitch) << step;
}

TEST (NoteChoice, IntervalPriorTable)
{
    // The argument is in semitones, not scale steps, and the table is not symmetric: an octave
    // down differs from one up. Past 12 either way the prior is 0.
    EXPECT_EQ (intervalPrior (0), 1.0);
    EXPECT_EQ (intervalPrior (-2), 0.629497);
    EXPECT_EQ (intervalPrior (-12), 0.038718);
    EXPECT_EQ (intervalPrior (12), 0.039586);
    EXPECT_EQ (intervalPrior (13), 0.0);
    EXPECT_EQ (intervalPrior (-13), 0.0);
}

TEST_F (NoteChoiceDraws, LeapsTakeTheShareStepsAgainstLeapsAsks)
{
    // At randomness 1 nothing sharpens the weights, so the leaps' share is 1 - t.
    for (const double stepsLeaps : { 0.0, 0.3, 0.7, 1.0 })
    {
        const auto c = contextWith (1.0, stepsLeaps, 0);
        const auto w = pitchCandidateWeights (c, 0, false, 0);
        double leaps = 0.0, all = 0.0;
        for (int k = -7; k <= 7; ++k)
        {
            all += w[indexOf (k)];
            if (std::abs (k) >= 3)
                leaps += w[indexOf (k)];
        }
        // Even at the ends of the setting both kinds stay possible: leaps get 0.38 at 0 and 0.08
        // at 1.
        EXPECT_NEAR (leaps / all, 1.0 - (0.62 + 0.3 * stepsLeaps), 1e-6) << stepsLeaps;
    }
}

TEST_F (NoteChoiceDraws, IntervalsBeyondAnOctaveKeepOnlyTheFloorFactors)
{
    // In a pentatonic scale seven steps span more than an octave either way:
    // both get base 0.4 x prior floor 0.55 x network floor 0.45, then the leap factor.
    auto c = contextWith (1.0, 0.7, 0, { 0, 2, 4, 7, 9 });
    // Seven steps reach 88, 16 semitones up, and 55, 17 down. Past the octave the two directions
    // no longer differ in prior, hence the equal weights.
    const auto w = pitchCandidateWeights (c, 0, false, 0);
    EXPECT_NEAR (w[indexOf (7)], w[indexOf (-7)], 1e-12);
    for (int k = -6; k <= 6; ++k)
        EXPECT_GT (w[indexOf (k)], w[indexOf (7)]) << k;
}

TEST_F (NoteChoiceDraws, RandomnessSharpensByAPowerUpToFive)
{
    // The three cases fit an exponent of 1 / (0.2 + 0.8 x randomness): 1 at 1.0, 2.5 at 0.25 and 5
    // at 0.
    const auto soft = pitchCandidateWeights (contextWith (1.0, 0.7, 0), 0, false, 0);
    const auto sharp = pitchCandidateWeights (contextWith (0.0, 0.7, 0), 0, false, 0);
    const auto between = pitchCandidateWeights (contextWith (0.25, 0.7, 0), 0, false, 0);
    for (int k = -7; k <= 7; ++k)
    {
        // A floor of 1e-9 is added after the power, so it comes off before the power is recomputed
        // and goes back on afterwards.
        const double base = soft[indexOf (k)] - 1e-9;
        EXPECT_NEAR (sharp[indexOf (k)], std::pow (base, 5.0) + 1e-9, 1e-9 * std::pow (base, 5.0) + 1e-15) << k;
        EXPECT_NEAR (between[indexOf (k)], std::pow (base, 1.0 / 0.4) + 1e-9, 1e-9 * std::pow (base, 2.5) + 1e-15);
    }
}

TEST_F (NoteChoiceDraws, RecoveryKeepsOnlyStepsTheRequiredWay)
{
    struct Case
    {
        int direction;
        int low, high;
    };
    const Case cases[] = { { 1, 1, 2 }, { -1, -2, -1 }, { 0, -2, 2 } };
    for (const auto& c : cases)
        for (const double randomness : { 0.0, 1.0 })
        {
            const auto w = pitchCandidateWeights (contextWith (randomness, 0.7, 0), 3, true, c.direction);
            // Refused steps get 1e-6 before the sharpening. At randomness 0 that shrinks to 1e-30,
            // and the 1e-9 floor is what remains.
            const double floor = randomness == 0.0 ? std::pow (1e-6, 5.0) + 1e-9 : 1e-6 + 1e-9;
            for (int k = -7; k <= 7; ++k)
                if (k < c.low || k > c.high)
                    EXPECT_DOUBLE_EQ (w[indexOf (k)], floor) << c.direction << " " << k;
                else
                    EXPECT_GT (w[indexOf (k)], 1e-3) << c.direction << " " << k;
        }

    auto context = contextWith (0.5, 0.7, 0);
    context.engine.seed (17u);
    for (int i = 0; i < 500; ++i)
    {
        const int k = scorePitchCandidates (context, 2, true, -1);
        ASSERT_TRUE (k == -1 || k == -2) << k;
    }
}

TEST_F (NoteChoiceDraws, ContourModesReshapeTheWeights)
{
    // Each mode against mode 0, on pairs that the steps/leaps factor treats alike.
    const auto ratio = [] (int mode, int a, int b)
    {
        const auto w = pitchCandidateWeights (contextWith (1.0, 0.7, mode), 0, false, 0);
        // Setting this beside the same ratio in mode 0 leaves just the contour factor. The 1e-9
        // floor is removed first because it is added, not multiplied.
        return (w[indexOf (a)] - 1e-9) / (w[indexOf (b)] - 1e-9);
    };
    // Mode 2: k = -1 lands on degree 7 (x 0.15), k = +1 on degree 2.
    EXPECT_NEAR (ratio (2, -1, 1), 0.15 * ratio (0, -1, 1), 1e-9);
    // Mode 2: the fifth (k = 4) gains 2.5 against the sixth (k = 5, degree 6 x 0.15).
    EXPECT_NEAR (ratio (2, 4, 5), 2.5 / 0.15 * ratio (0, 4, 5), 1e-9);
    // Mode 1, blues scale from Eb: G (4 semitones, k = 3) keeps its weight and
    // Bb (7 semitones, k = 4) loses 0.6.
    const auto blues = [] (int mode)
    {
        const auto w = pitchCandidateWeights (contextWith (1.0, 0.7, mode, { 0, 3, 5, 6, 7, 10 }), 1, false, 0);
        return (w[indexOf (4)] - 1e-9) / (w[indexOf (3)] - 1e-9);
    };
    EXPECT_NEAR (blues (1), 0.6 * blues (0), 1e-9);
    // Mode 3: the semitone up from B (k = 1 from step 6) is doubled against the whole tone down.
    const auto fromB = [] (int mode)
    {
        const auto w = pitchCandidateWeights (contextWith (1.0, 0.7, mode), 6, false, 0);
        return (w[indexOf (1)] - 1e-9) / (w[indexOf (-1)] - 1e-9);
    };
    EXPECT_NEAR (fromB (3), 2.0 * fromB (0), 1e-9);
    // Mode 4: an octave up x 0.2 against a fifth up.
    EXPECT_NEAR (ratio (4, 7, 4), 0.2 * ratio (0, 7, 4), 1e-9);
}

TEST_F (NoteChoiceDraws, LearnedIntervalsLeanTheDraw)
{
    const auto plain = pitchCandidateWeights (contextWith (1.0, 0.7, 0), 0, false, 0);
    // Teach 400 pairs C -> D (+2), so the weight is 0.6 and P(C, +2) is 1.
    NoteList taught;
    // 402 notes make 401 pairs, 201 from C up to D and 200 back. Only +2 ever follows C, so its
    // probability is 1, and 401 / 600 is above the cap of 0.6.
    for (int i = 0; i < 402; ++i)
    {
        Note n;
        n.pitch = i % 2 == 0 ? 72 : 74;
        n.start = i * 480;
        taught.push_back (n);
    }
    learnStyleFromNotes (taught, 480);
    ASSERT_DOUBLE_EQ (learnedStyleWeight(), 0.6);
    const auto learned = pitchCandidateWeights (contextWith (1.0, 0.7, 0), 0, false, 0);
    // Both are steps, untouched by the leap factor: D gains 1 + 1.6 x 0.6 against B.
    const double before = (plain[indexOf (1)] - 1e-9) / (plain[indexOf (-1)] - 1e-9);
    // B lies at -1, which was not taught after C, so it gains nothing and the quotient isolates
    // D's factor, 1.96.
    const double after = (learned[indexOf (1)] - 1e-9) / (learned[indexOf (-1)] - 1e-9);
    EXPECT_NEAR (after / before, 1.0 + 1.6 * 0.6, 1e-6);
}

TEST_F (NoteChoiceDraws, NoteValuesFillTheBarExactly)
{
    struct Case
    {
        int ppq, bar, grid;
        std::vector<int32_t> palette;
    };
    // Awkward input is included: a repeated palette value, a zero value together with grid 0, and
    // bars of 1440 and 100 ticks that their palettes cannot add up to.
    const Case cases[] = {
        { 480, 1920, 480, { 960, 480 } },     { 480, 1440, 120, { 120, 240, 480, 960 } },
        { 480, 960, 240, { 240, 480, 960 } }, { 480, 3360, 240, { 240, 480, 960, 720 } },
        { 96, 672, 24, { 24, 48, 96, 192 } }, { 480, 1920, 240, { 120, 120, 240, 480 } },
        { 480, 1440, 480, { 960 } },          { 480, 100, 480, { 960, 480 } },
        { 2, 8, 0, { 0, 1, 2, 4 } },          { 480, 7 * 240, 120, { 120, 240, 480, 960 } },
    };
    for (const auto& c : cases)
        for (uint32_t seed = 0; seed < 60; ++seed)
        {
            auto context = contextWith (0.5, 0.7, 0);
            context.ppq = c.ppq;
            context.barLength = c.bar;
            context.grid = c.grid;
            context.palette = c.palette;
            context.engine.seed (seed);
            // The two low bits of the seed set the flags, so the 60 seeds cover each of the four
            // combinations 15 times.
            const auto values = chooseNoteDuration (context, (seed & 1u) != 0, (seed & 2u) != 0);
            ASSERT_FALSE (values.empty());
            EXPECT_EQ (std::accumulate (values.begin(), values.end(), 0), c.bar) << c.bar << " seed " << seed;
            for (const auto v : values)
                ASSERT_GT (v, 0);
        }
}

TEST_F (NoteChoiceDraws, LeftoverJoinsTheLastValue)
{
    auto context = contextWith (0.5, 0.7, 0);
    context.barLength = 1440;
    context.grid = 480;
    context.palette = { 960 };
    // One 960 fits and leaves 480, which no palette value fills, so it is added on: 1440. The bar
    // of 100 below is shorter than the palette's only value and comes back whole.
    EXPECT_EQ (chooseNoteDuration (context, false, false), (std::vector<int32_t>{ 1440 }));
    context.barLength = 100;
    EXPECT_EQ (chooseNoteDuration (context, true, true), (std::vector<int32_t>{ 100 }));
}

TEST_F (NoteChoiceDraws, ShortFlagLeansToShortValues)
{
    const auto count = [] (bool shortValues)
    {
        size_t values = 0;
        // The same 300 seeds serve both settings, and each call fills a bar of equal length, so
        // more values means shorter ones.
        for (uint32_t seed = 0; seed < 300; ++seed)
        {
            auto context = contextWith (0.5, 0.7, 0);
            context.grid = 120;
            context.palette = { 120, 240, 480, 960 };
            context.engine.seed (seed);
            values += chooseNoteDuration (context, false, shortValues).size();
        }
        return values;
    };
    EXPECT_GT (count (true), count (false));
}
