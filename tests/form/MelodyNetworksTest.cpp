#include "form/MelodyNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace
{
double massOf (const std::array<float, pitchNetworkOutputCount>& p, int firstInterval, int lastInterval)
{
    double sum = 0.0;
    for (int d = firstInterval; d <= lastInterval; ++d)
        sum += p[d + 12];
    return sum;
}

// Copies, since every call reuses the network's buffer.
std::array<float, pitchNetworkOutputCount> pitchOutputs (int lastInterval, int intervalBefore, int pitch, int tonic = 0,
                                                         bool minor = false, int onset = 0, int duration = 480)
{
    const float* p = pitchNetwork (
        encodePitchNetworkInputs (lastInterval, intervalBefore, pitch, tonic, minor, onset, duration, 480));
    std::array<float, pitchNetworkOutputCount> copy{};
    std::copy (p, p + pitchNetworkOutputCount, copy.begin());
    return copy;
}

std::array<float, rhythmNetworkOutputCount> rhythmOutputs (int onset, int previous, int before, int bar)
{
    const float* p = rhythmNetwork (onset, previous, before, 480, bar);
    std::array<float, rhythmNetworkOutputCount> copy{};
    std::copy (p, p + rhythmNetworkOutputCount, copy.begin());
    return copy;
}
} // namespace

TEST (MelodyNetworks, OutputsAreDistributionsForEveryInput)
{
    std::mt19937 engine (20240611u);
    const auto pick = [&] (int low, int high) { return low + (int) (engine() % (uint32_t) (high - low + 1)); };
    for (int i = 0; i < 3000; ++i)
    {
        const float* p = pitchNetwork (encodePitchNetworkInputs (pick (-30, 30), pick (-30, 30), pick (0, 127),
                                                                 pick (0, 11), (engine() & 1u) != 0, pick (0, 4000),
                                                                 pick (1, 8000), pick (1, 960)));
        double sum = 0.0;
        for (int k = 0; k < pitchNetworkOutputCount; ++k)
        {
            ASSERT_GE (p[k], 0.0f);
            sum += p[k];
        }
        ASSERT_NEAR (sum, 1.0, 1e-5);

        const int ppq = pick (1, 960);
        const float* r =
            rhythmNetwork (pick (0, 4 * ppq), pick (1, 8 * ppq), pick (1, 8 * ppq), ppq, pick (1, 8 * ppq));
        sum = 0.0;
        for (int k = 0; k < rhythmNetworkOutputCount; ++k)
        {
            ASSERT_GE (r[k], 0.0f);
            sum += r[k];
        }
        ASSERT_NEAR (sum, 1.0, 1e-5);
    }
}

TEST (MelodyNetworks, DurationClassesAtAnyResolution)
{
    struct Case
    {
        int ticks, ppq, expected;
    };
    const Case cases[] = { { 150, 480, 0 },  { 151, 480, 1 },  { 300, 480, 1 }, { 600, 480, 2 }, { 601, 480, 3 },
                           { 1200, 480, 3 }, { 1201, 480, 4 }, { 30, 96, 0 },   { 31, 96, 1 },   { 96, 96, 2 },
                           { 241, 96, 4 },   { 5, 0, 4 },      { 0, 480, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (networkDurationClass (c.ticks, c.ppq), c.expected) << c.ticks << " at " << c.ppq;
}

TEST (MelodyNetworks, PitchInputsEncodeTheNoteContext)
{
    // Interval -20 clamps to -12; D above a C tonic is degree 2; onset 2160 of
    // a 6/8 bar still measures against a 1920-tick cycle.
    const auto x = encodePitchNetworkInputs (-20, 6, 74, 0, true, 2160, 960, 480);
    EXPECT_FLOAT_EQ (x[0], 0.0f);
    EXPECT_FLOAT_EQ (x[1], 0.75f);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ (x[(size_t) (2 + c)], c == 2 ? 1.0f : 0.0f);
    EXPECT_EQ (x[14], 1.0f);
    EXPECT_FLOAT_EQ (x[15], 240.0f / 1920.0f);
    EXPECT_EQ (x[16], 0.0f);
    EXPECT_FLOAT_EQ (x[17], 0.5f);
    EXPECT_FLOAT_EQ (x[18], 26.0f / 48.0f);

    const auto low = encodePitchNetworkInputs (0, 0, 30, 7, false, 960, 9000, 240);
    EXPECT_EQ (low[2 + 11], 1.0f); // 30 - 7 = 23, degree 11
    EXPECT_EQ (low[16], 1.0f);
    EXPECT_FLOAT_EQ (low[15], 0.0f); // 960 at 240 is 1920 at 480
    EXPECT_EQ (low[17], 1.0f);
    EXPECT_EQ (low[18], 0.0f);
}

TEST (MelodyNetworks, RhythmInputsEncodeThePlaceInTheBar)
{
    // 6/8 at 480: bar 1440, onset 720 is off the beat grid of 480.
    const auto x = encodeRhythmNetworkInputs (720, 240, 2000, 480, 1440);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (x[(size_t) k], k == 1 ? 1.0f : 0.0f);
        EXPECT_EQ (x[(size_t) (5 + k)], k == 4 ? 1.0f : 0.0f);
    }
    EXPECT_FLOAT_EQ (x[10], 720.0f / 1920.0f);
    EXPECT_EQ (x[11], 0.0f);
    EXPECT_EQ (x[12], 0.0f);
    EXPECT_FLOAT_EQ (x[13], 720.0f / 1920.0f);

    // A long bar leaves more than 1920 ticks: not capped.
    const auto start = encodeRhythmNetworkInputs (0, 480, 480, 480, 3840);
    EXPECT_EQ (start[11], 1.0f);
    EXPECT_EQ (start[12], 1.0f);
    EXPECT_FLOAT_EQ (start[13], 2.0f);
    const auto past = encodeRhythmNetworkInputs (4000, 480, 480, 480, 1920);
    EXPECT_EQ (past[10], 1.0f);
    EXPECT_EQ (past[13], 0.0f);
}

TEST (MelodyNetworks, PitchWeightsFillGapsKeepRegisterAndResolveTendencies)
{
    // After an octave leap up the line turns down, and after one down it turns up.
    const auto afterUp = pitchOutputs (12, 0, 72);
    const double downAfterUp = massOf (afterUp, -12, -1), upAfterUp = massOf (afterUp, 1, 12);
    EXPECT_GT (downAfterUp, 2.0 * upAfterUp);
    const auto afterDown = pitchOutputs (-12, 0, 72);
    EXPECT_GT (massOf (afterDown, 1, 12), 2.0 * massOf (afterDown, -12, -1));

    // High notes lean down, low notes up.
    const auto high = pitchOutputs (0, 0, 86);
    EXPECT_GT (massOf (high, -12, -1), massOf (high, 1, 12));
    const auto low = pitchOutputs (0, 0, 58);
    EXPECT_GT (massOf (low, 1, 12), massOf (low, -12, -1));

    // A step carries on its way; the leading tone rises to the tonic.
    const auto run = pitchOutputs (2, 2, 72);
    EXPECT_GT (run[12 + 2], run[12 - 2]);
    const auto leading = pitchOutputs (0, 0, 71, 0);
    EXPECT_GT (leading[12 + 1], leading[12 - 1]);
    EXPECT_GT (leading[12 + 1], leading[12 + 2]);

    // A long note is left by step rather than by a wide leap.
    const auto longNote = pitchOutputs (0, 0, 72, 0, false, 0, 1920);
    const auto shortNote = pitchOutputs (0, 0, 72, 0, false, 0, 240);
    EXPECT_LT (longNote[12 + 7] / longNote[12 + 2], shortNote[12 + 7] / shortNote[12 + 2]);
}

TEST (MelodyNetworks, RhythmWeightsRespectTheRoomLeftAndTheBeat)
{
    // An eighth left of the bar: the quarter and longer classes fall below a tenth.
    const auto tight = rhythmOutputs (1680, 480, 480, 1920);
    EXPECT_LT (tight[2] + tight[3] + tight[4], 0.1f);
    // A whole bar ahead on the downbeat: a half is likelier than off the beat.
    const auto downbeat = rhythmOutputs (0, 480, 480, 3840);
    const auto offBeat = rhythmOutputs (240, 480, 480, 3840);
    EXPECT_GT (downbeat[3], offBeat[3]);
    EXPECT_GT (offBeat[1], downbeat[1]);
    // A value tends to repeat.
    const auto afterEighth = rhythmOutputs (960, 240, 480, 3840);
    const auto afterQuarter = rhythmOutputs (960, 480, 480, 3840);
    EXPECT_GT (afterEighth[1], afterQuarter[1]);
}
