#pragma once

#include <atomic>
#include <cstdint>

// The expression a part's next note starts with. Written by the part
// rendering just before each note-on and read by the voice in startNote;
// every field is atomic because the message thread may read it too.
struct PartVoiceParams
{
    std::atomic<float> releaseScale{ 1.0f };
    std::atomic<float> vibratoDepth{ 0.0f }; // cents
    std::atomic<float> vibratoRate{ 5.2f };  // Hz
    std::atomic<float> tremoloDepth{ 0.0f };
    std::atomic<float> tremoloRate{ 4.5f };
    std::atomic<float> glideTime{ 0.0f }; // seconds
    std::atomic<float> attackSpeed{ 1.0f };
    std::atomic<float> tuningCents{ 0.0f };
    std::atomic<float> vibratoPhase{ 0.0f }; // radians
    std::atomic<float> tremoloPhase{ 0.0f };
    std::atomic<int32_t> vibratoPhaseChoice{ 180 };
};

// The default record, shared by every reader that has no part's own.
inline constinit const PartVoiceParams defaultVoiceParams;

// The reset values of every articulation (the rates are kept).
void resetVoiceParams (PartVoiceParams& params);
// Reset, then the values of an articulation code 1..7; code 0 is chosen
// from the note's length instead (see applyLengthArticulation).
void applyArticulationCode (PartVoiceParams& params, int code);
// The automatic articulation of a note lasting the given seconds.
void applyLengthArticulation (PartVoiceParams& params, double seconds);
