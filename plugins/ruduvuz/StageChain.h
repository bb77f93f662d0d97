#pragma once

#include "balance/libdsp/Biquad.h"
#include "export/libdsp/StagePlacement.h"

#include <array>
#include <vector>

// The meter's stage placement and common room: every track runs the same room
// design, so the sum in the DAW sounds like one hall. Audio thread only, apart
// from prepareStageChain.
namespace ruduvuz
{
// What the processor builds for its track (named apart from the block's own
// stage-settings record).
struct StageSettings
{
    bool placementOn = false;
    bool roomOn = false;
    double position = 0.0;
    double depth = 0.0;
    double width = 1.0;
    double imageCentre = 0.0;
    double imageWidth = 1.0;
    int roomType = 1;
    double roomAmount = 0.5;
    bool libraryFree = true;
    double tailScale = 1.0;
    double preDelayMs = -1.0; // < 0 automatic
    double lowCutHz = 0.0;    // 0 none

    bool operator== (const StageSettings&) const = default;
};

// Ring of float samples; the write position wraps at the line's length.
struct DelayLine
{
    std::vector<float> samples;
    int write = 0;

    void clear();
    // The sample written `behind - 1` writes before the newest one.
    float behindWrite (int behind) const;
    void push (float x);
};

struct StageChain
{
    static constexpr int targetCount = 10;
    static constexpr int feedbackLines = 8;
    static constexpr int allPassStages = 4;
    static constexpr int reflectionTaps = 8;

    double sampleRate = 48000.0;
    StageSettings settings;
    std::array<double, targetCount> targets{};
    std::array<double, targetCount> current{};
    double smoothing = 0.0;
    Biquad airLeft, airRight;
    double lastAirGain = -1e9;
    Biquad roomLowCut;
    double lastLowCut = -1.0;
    DelayLine placementLeft, placementRight;
    bool firstBlock = true;
    bool roomTypeChanged = true;

    int roomType = 1;
    double damping = 0.3;
    int maxTap = 1;
    DelayLine reflections;
    std::array<int, reflectionTaps> leftTapDelay{}, rightTapDelay{};
    std::array<float, reflectionTaps> leftTapGain{}, rightTapGain{};
    int preDelay = 1;
    std::array<int, allPassStages> allPassDelay{};
    std::array<DelayLine, allPassStages> allPass;
    std::array<DelayLine, feedbackLines> feedback;
    std::array<int, feedbackLines> feedbackLength{};
    std::array<double, feedbackLines> feedbackGain{};
    std::array<double, feedbackLines> dampState{};
    std::array<double, 3> norm{};
};

// 1.1 s, 2.0 s, 3.6 s; other types count as the concert hall.
double roomBaseSeconds (int roomType);
double roomSizeFactor (int roomType);
double roomDamping (int roomType);

// Sizes every line for the largest room at fs (48000 when not above 0) and
// takes the tail normalisation, which is computed once per rate in the
// process and shared by every instance.
void prepareStageChain (StageChain& chain, double sampleRate);
void setRoomType (StageChain& chain, int roomType);
void setTailDecay (StageChain& chain, double seconds);
void setPreDelay (StageChain& chain);
void designEarlyReflections (StageChain& chain);
void applyStageSettings (StageChain& chain, const StageSettings& settings);
void computePlacementTargets (StageChain& chain);
std::array<double, 2> tickLateReverb (StageChain& chain, double input);
void processStageChain (StageChain& chain, float* left, float* right, int n);

// The norm of each room type for the rate: 1 / sqrt of the tail energy of a
// unit impulse at tail scale 1.
std::array<double, 3> roomTailNorms (double sampleRate);

// The seat for a part in a style's room class.
StagePosition stagePositionForRoom (int part, int roomClass);
double roomSendFactorForRoomClass (int part, int roomClass);
double tailFactorForRoomClass (int roomClass, bool shortOrLayer);
bool isWithoutLibrary (int profile);
double roomSendForLibrary (int profile, int track);
} // namespace ruduvuz
