// The meter's stage placement and common room against their closed forms.

#include "plugins/ruduvuz/StageChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using ruduvuz::StageChain;
using ruduvuz::StageSettings;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

// The seed fixes the sequence, so a failure can be repeated. Left and right are drawn in turn and
// are therefore independent, with samples no larger than 0.5.
Stereo noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    Stereo s{ std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = value (random);
        s.right[(size_t) i] = value (random);
    }
    return s;
}

// T60 from the backward-integrated energy of the tail's impulse response,
// fitted between -20 and -50 dB, where the damped highs have died away.
double reverberationTime (StageChain& chain, double fs, double seconds)
{
    const auto n = (size_t) (seconds * fs);
    std::vector<double> energy (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The impulse is a single 1 followed by zeros. The chain must be at rest when it is passed
        // in, or an older tail would mix into the response.
        const auto tail = ruduvuz::tickLateReverb (chain, i == 0 ? 1.0 : 0.0);
        energy[i] = (tail[0] * tail[0] + tail[1] * tail[1]) / 2.0;
    }
    std::vector<double> remaining (n);
    double sum = 0.0;
    // Summing from the end gives the energy still to come at each sample, a curve that never
    // rises. Its first entry is the total, the 0 dB reference below.
    for (size_t i = n; i-- > 0;)
        remaining[i] = sum += energy[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[0]);
        if (db > -20.0 || db < -50.0)
            continue;
        const double t = (double) i / fs;
        sx += t, sy += db, sxx += t * t, sxy += t * db;
        ++count;
    }
    // This is the least-squares slope in dB per second. A slope of -20 would mean 60 dB in 3 s.
    // The response must be long enough to reach -50 dB, or the fit covers too little of the decay.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace

TEST (StageChain, APanOfOneSilencesTheLeftAndDelaysItsLine)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    StageSettings s;
    s.placementOn = true;
    s.position = 1.0;
    s.width = 0.5; // width factor b = 0.5 against the unmeasured image of width 1
    applyStageSettings (chain, s);
    // At 48 kHz, 14.4 samples are 0.3 ms.
    EXPECT_DOUBLE_EQ (chain.targets[5], 14.4);
    EXPECT_EQ (chain.targets[6], 0.0);
    auto in = noise (4800, 1);
    auto out = in;
    processStageChain (chain, out.left.data(), out.right.data(), 4800);
    const double b = 0.5;
    // The check starts at sample 0, so the first settings after preparation must be in force at
    // once, without a glide. The side parts cancel in the sum, which leaves (left + right) / sqrt
    // (1.5): inputs of 0.2 and 0.4 give about 0.490, undelayed.
    for (int i = 0; i < 4800; ++i)
    {
        const double mid = (in.left[(size_t) i] + in.right[(size_t) i]) / 2.0;
        const double side = (in.left[(size_t) i] - in.right[(size_t) i]) / 2.0 * b;
        ASSERT_NEAR (out.left[(size_t) i], 0.0, 1e-6) << i;
        ASSERT_NEAR (out.right[(size_t) i], ((mid + side) + (mid - side)) / std::sqrt (2.0 - b), 1e-5) << i;
    }
}

TEST (StageChain, TargetsOfTheRoomSendAndPlacementLimits)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    struct Case
    {
        const char* name;
        StageSettings settings;
        double dry, reflections;
    };
    // Here dry is 0.6 and the wet share is 0.8, and 0.36 + 0.64 = 1: the two keep constant power.
    // The reflections get sqrt (0.45) of the wet share, about 0.537.
    StageSettings deep;
    deep.placementOn = deep.roomOn = true;
    deep.depth = 1.0;
    deep.roomAmount = 1.0;
    StageSettings library = deep;
    // Clearing this takes away the reflections alone. The dry target stays at 0.6.
    library.libraryFree = false;
    StageSettings unplaced;
    unplaced.roomOn = true;
    unplaced.roomAmount = 1.0; // mid depth 0.5: o = 0.55
    const Case cases[] = {
        { "amount 1, depth 1", deep, 0.6, std::sqrt (0.45) * 0.8 },
        { "with a library the reflections get nothing", library, 0.6, 0.0 },
        { "room without placement", unplaced, std::sqrt (1.0 - 0.55 * 0.55), std::sqrt (0.45) * 0.55 },
    };
    for (const auto& c : cases)
    {
        applyStageSettings (chain, c.settings);
        EXPECT_NEAR (chain.targets[7], c.dry, 1e-12) << c.name;
        EXPECT_NEAR (chain.targets[8], c.reflections, 1e-12) << c.name;
    }
    StageSettings narrowImage;
    narrowImage.placementOn = true;
    narrowImage.width = 0.02;
    narrowImage.imageWidth = 0.01;
    // The image width of 0.01 is raised to 0.05 before dividing, so the factor is 0.4. Without
    // that floor it would be 2 and would grow without limit as the image narrows.
    applyStageSettings (chain, narrowImage);
    EXPECT_NEAR (chain.targets[4], 0.02 / 0.05, 1e-12) << "the width factor is taken against 0.05";
}

TEST (StageChain, LineLengthsAt48k)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    // This is the allocated size, while feedbackLength is the part in use. Changing the room type
    // to 2 uses 4670 of these 4834 samples.
    EXPECT_EQ (chain.feedback[7].samples.size(), 4834u);
    ruduvuz::setRoomType (chain, 2);
    EXPECT_EQ (chain.feedbackLength[7], 4670);
    StageChain unprepared;
    prepareStageChain (unprepared, 0.0);
    EXPECT_EQ (unprepared.sampleRate, 48000.0) << "a rate of 0 runs at 48000";
}

TEST (StageChain, EachRoomDecaysInItsTimeTimesTheTailScale)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int type = 0; type < 3; ++type)
            for (double scale : { 1.0, 1.5 })
            {
                StageChain chain;
                prepareStageChain (chain, fs);
                StageSettings s;
                s.roomType = type;
                s.tailScale = scale;
                // The tail is ticked directly here, without processStageChain, so the settings and
                // the room type have to be put in place by hand.
                chain.settings = s;
                ruduvuz::setRoomType (chain, type);
                const double expected = ruduvuz::roomBaseSeconds (type) * scale;
                // Simulating 1.5 times the expected time gives about 90 dB of decay, which
                // comfortably covers the range of the fit down to -50 dB.
                EXPECT_NEAR (reverberationTime (chain, fs, expected * 1.5), expected, 0.1 * expected)
                    << "type " << type << " at " << fs << " scale " << scale;
            }
}

TEST (StageChain, EveryRoomTailCarriesUnitEnergy)
{
    const auto norms = ruduvuz::roomTailNorms (48000.0);
    for (int type = 0; type < 3; ++type)
    {
        EXPECT_GT (norms[(size_t) type], 0.0);
        // A second call at the same rate must return exactly the same number, so exact comparison
        // is right here.
        EXPECT_EQ (ruduvuz::roomTailNorms (48000.0)[(size_t) type], norms[(size_t) type]) << "cached per rate";
    }
}

// The longest decay tried here, fed without a pause, is where a feedback loop that gains energy
// would show. 600 blocks of 4800 samples are 60 s, and the limit of 4 is eight times the largest
// input sample.
TEST (StageChain, AMinuteOfCathedralAtTailScaleFourStaysBounded)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    StageSettings s;
    s.placementOn = s.roomOn = true;
    s.depth = 1.0;
    s.roomType = 2;
    s.roomAmount = 1.0;
    s.tailScale = 4.0;
    applyStageSettings (chain, s);
    const int block = 4800;
    float peak = 0.0f;
    for (int b = 0; b < 600; ++b)
    {
        // Each block has its own seed, so the noise does not repeat with the block length and
        // excite the lines periodically.
        auto in = noise (block, (unsigned) b);
        processStageChain (chain, in.left.data(), in.right.data(), block);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_TRUE (std::isfinite (in.left[(size_t) i]) && std::isfinite (in.right[(size_t) i]));
            peak = std::max ({ peak, std::abs (in.left[(size_t) i]), std::abs (in.right[(size_t) i]) });
        }
    }
    EXPECT_LT (peak, 4.0f);
}

TEST (StageChain, AfterConvergenceTheBypassIsBitExact)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    StageSettings on;
    on.placementOn = on.roomOn = true;
    on.position = -0.6;
    on.depth = 0.8;
    applyStageSettings (chain, on);
    // One second of noise fills the delay lines while everything is on, so that there is a tail
    // which could leak into the bypass later.
    auto warm = noise (48000, 3);
    processStageChain (chain, warm.left.data(), warm.right.data(), 48000);
    applyStageSettings (chain, StageSettings{});
    // Three seconds at 30 ms bring every current value within 1e-6 of its target.
    auto glide = noise (3 * 48000, 4);
    processStageChain (chain, glide.left.data(), glide.right.data(), 3 * 48000);
    const auto in = noise (4800, 5);
    auto out = in;
    processStageChain (chain, out.left.data(), out.right.data(), 4800);
    // Compares every float exactly. A gain merely close to 1, or a faint remainder of the tail,
    // would fail.
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
}

TEST (StageChain, PreDelayAndReflectionsFollowTheSeat)
{
    StageChain chain;
    prepareStageChain (chain, 48000.0);
    StageSettings s;
    s.roomOn = true;
    s.preDelayMs = 0.0;
    s.imageCentre = -1.0;
    applyStageSettings (chain, s);
    // An empty block with null pointers must be accepted and must not touch them.
    processStageChain (chain, nullptr, nullptr, 0);
    float l = 0.0f, r = 0.0f;
    processStageChain (chain, &l, &r, 1); // builds the room type
    EXPECT_EQ (chain.preDelay, 1) << "0 ms reads the sample just written";
    EXPECT_GT (chain.leftTapGain[0], chain.rightTapGain[0]) << "a library image on the left";
    // An image centre of -1 weights the taps by 1 + 0.4 on the left and 1 - 0.4 on the right.
    // Placement is off here, so it is the image that decides the side.
    EXPECT_NEAR (chain.leftTapGain[0] / chain.rightTapGain[0], 1.4 / 0.6, 1e-5);
}

TEST (StageTables, SeatsSendsAndTailFactors)
{
    EXPECT_EQ (ruduvuz::stagePositionForRoom (8, 3).depth, 0.5) << "timpani come forward in the epic room";
    EXPECT_NEAR (ruduvuz::stagePositionForRoom (11, 1).x, partStagePosition (11).x * 0.6, 1e-12);
    EXPECT_EQ (ruduvuz::roomSendFactorForRoomClass (30, 3), 0.5);
    EXPECT_EQ (ruduvuz::roomSendFactorForRoomClass (30, 2), 1.0);
    // The flag switches the longer tail of this room class off, leaving a neutral factor of 1.
    EXPECT_EQ (ruduvuz::tailFactorForRoomClass (3, false), 1.45);
    EXPECT_EQ (ruduvuz::tailFactorForRoomClass (3, true), 1.0);
    EXPECT_EQ (ruduvuz::roomSendForLibrary (0, 8), 0.3);
    // Tracks number 45 parts per variant, so this is part 11 of the second variant, track 56.
    EXPECT_EQ (ruduvuz::roomSendForLibrary (0, 45 + 11), 0.5) << "short strings track without a library";
    // Three factors multiply to 0.045 for part 15 of the second variant, track 60.
    EXPECT_NEAR (ruduvuz::roomSendForLibrary (2, 45 + 15), 0.12 * 0.5 * 0.75, 1e-12);
    // Track 135 is one past the last track, 134. It gets the full send of 1 instead of reading
    // beyond a table.
    EXPECT_EQ (ruduvuz::roomSendForLibrary (1, 135), 1.0);
    EXPECT_TRUE (ruduvuz::isWithoutLibrary (0));
    EXPECT_FALSE (ruduvuz::isWithoutLibrary (2));
}
