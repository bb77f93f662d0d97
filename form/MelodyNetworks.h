#pragma once

#include <array>
#include <cstdint>

// Two small perceptrons that lean the base-melody generator's draws: one
// gives the next melodic interval (-12..+12), the other the next note
// value's duration class (sixteenth, eighth, quarter, half, longer).
constexpr int melodyNetworkHiddenUnits = 64;
constexpr int pitchNetworkInputCount = 19;
constexpr int pitchNetworkOutputCount = 25; // interval j - 12
constexpr int rhythmNetworkInputCount = 14;
constexpr int rhythmNetworkOutputCount = 5;

using PitchNetworkInputs = std::array<float, pitchNetworkInputCount>;
using RhythmNetworkInputs = std::array<float, rhythmNetworkInputCount>;

// Class 0..4 of a length at 480 ticks per quarter: up to 150, 300, 600, 1200, longer.
int networkDurationClass (int32_t ticks, int32_t ppq);

// currentPitch is the note the interval starts from; onset (inside the bar)
// and duration are the new note's, in ticks.
PitchNetworkInputs encodePitchNetworkInputs (int32_t lastInterval, int32_t intervalBefore, int32_t currentPitch,
                                             int32_t tonic, bool minorScale, int32_t onsetInBar, int32_t duration,
                                             int32_t ppq);
RhythmNetworkInputs encodeRhythmNetworkInputs (int32_t onsetInBar, int32_t previousValue, int32_t valueBefore,
                                               int32_t ppq, int32_t barLength);

// Both return a per-thread buffer that the next call of the same network on
// the same thread overwrites: read it at once. Outputs are non-negative and
// sum to 1.
const float* pitchNetwork (const PitchNetworkInputs& inputs);
const float* rhythmNetwork (int32_t onsetInBar, int32_t previousValue, int32_t valueBefore, int32_t ppq,
                            int32_t barLength);
const float* rhythmNetwork (const RhythmNetworkInputs& inputs);
