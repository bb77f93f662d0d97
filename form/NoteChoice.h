#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

// What one candidate melody's note choices read: its rhythm palette, its
// scale, the network inputs of the next note, its settings and its engine.
// The generator keeps it current as the melody grows.
struct NoteChoiceContext
{
    int32_t ppq = 480;
    int32_t barLength = 1920;
    std::vector<int32_t> palette;
    int32_t grid = 480;
    std::vector<int32_t> scale{ 0, 2, 4, 5, 7, 9, 11 };
    int32_t basePitch = 72;

    // The next note: the interval into the current pitch and the one before,
    // the pitch it leaves, and its own onset inside the bar and length.
    int32_t lastInterval = 0;
    int32_t intervalBefore = 0;
    int32_t currentPitch = 72;
    int32_t tonic = 0;
    bool minorScale = false;
    int32_t onsetInBar = 0;
    int32_t duration = 480;

    double stepsLeaps = 0.7;
    int32_t contourMode = 0;
    double randomness = 0.5;

    std::mt19937 engine;

    // base + scale[j mod n] + 12 floor(j / n).
    int32_t pitchOfStep (int64_t step) const;
};

constexpr int pitchCandidateCount = 15; // offsets -7..+7 scale steps

// Real in [0, 1) from two raw outputs, low word first: the value the
// standard library's 53-bit canonical real gives, built here so that every
// library gives it.
double uniformDraw (std::mt19937& engine);

// Prior weight of a melodic interval -12..+12 semitones; 0 outside.
double intervalPrior (int32_t interval);

// Weights of the offsets -7..+7 before the draw, sharpened by randomness.
std::array<double, pitchCandidateCount> pitchCandidateWeights (const NoteChoiceContext& context, int32_t step,
                                                               bool recovering, int32_t direction);
// Offset in scale steps from the current step for the next note, drawn with
// one uniform; +1 when the walk finds nothing.
int32_t scorePitchCandidates (NoteChoiceContext& context, int32_t step, bool recovering, int32_t direction);

// Note values in ticks that fill one bar exactly. bump favours one candidate
// per value; shortValues leans towards eighths and shorter.
std::vector<int32_t> chooseNoteDuration (NoteChoiceContext& context, bool bump, bool shortValues);
