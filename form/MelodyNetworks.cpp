#include "form/MelodyNetworks.h"

#include "model/MusicArithmetic.h"

#include <algorithm>
#include <cmath>

// The weights are set by hand, not trained, so that every preference can be
// read off and tested. In both networks the first layer picks out features
// of the inputs, the second passes them on (in the pitch network it also caps
// two of them), and the third turns features into log-odds of the outputs.
// Units that carry no feature keep zero weights and stay silent.
//
// Pitch network, with s(d) = clamp(d / 3, -1, 1) the direction of interval d:
// - base log-odds -0.05 per semitone of |d|, so small moves lead slightly;
// - a last leap beyond 4.5 semitones pulls the other way (gap fill), 10 s(d)
//   per unit of its excess over 4.5 (in 24-semitone units);
// - a last step carries on its direction a little (scalar runs), 4 sgn(d) for
//   steps, from the last interval capped at 2.5 semitones;
// - the interval before pulls the other way, 3 s(d) per unit;
// - the register above middle of 48..96 pulls down and below pulls up, 6 s(d);
// - tendency tones of the degree the interval starts from (leading tone up,
//   fourth and sixths down, dominant to either tonic), see tendencyWeight;
// - minor leans down a touch (-0.15 s(d)); on a beat consonant leaps gain 0.2
//   and dissonant ones lose 0.2; a long note avoids leaps of 5 or more (-1.5
//   per whole bar of length) and likes steps (+0.3).
//
// Rhythm network, outputs the duration classes 0..4:
// - base log-odds -0.6, 0.2, 0.5, 0, -0.6 (quarters and eighths lead);
// - the previous value's class is repeated (+0.7), sixteenths come in groups
//   (+0.5 more) that a second one before starts to close (-0.4);
// - after two eighths a quarter (+0.3) or a half (+0.2) is welcome; after a
//   half or longer, shorter values (+0.3) and no second long one;
// - on a beat longer values gain (quarter +0.3, half +0.4, longer +0.2) and
//   short ones lose (sixteenth -0.3, eighth -0.1); the downbeat adds 0.3 to the
//   half and longer classes, and late in the bar they gain up to 0.3 and 0.2;
// - a class longer than what is left of the bar is held back hard (-24 per
//   1920-tick unit short of room, -12 for the longest class).
namespace
{
constexpr int hidden = melodyNetworkHiddenUnits;

template <int inputs, int outputs> struct NetworkWeights
{
    float w1[hidden][inputs]{};
    float b1[hidden]{};
    float w2[hidden][hidden]{};
    float b2[hidden]{};
    float w3[outputs][hidden]{};
    float b3[outputs]{};
};

using PitchWeights = NetworkWeights<pitchNetworkInputCount, pitchNetworkOutputCount>;
using RhythmWeights = NetworkWeights<rhythmNetworkInputCount, rhythmNetworkOutputCount>;

constexpr double absolute (double x)
{
    return x < 0.0 ? -x : x;
}

constexpr double direction (int d)
{
    return d > 0 ? 1.0 : (d < 0 ? -1.0 : 0.0);
}

constexpr double smoothDirection (int d)
{
    const double s = d / 3.0;
    return s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
}

// Log-odds added when the interval d starts on the degree c semitones above the tonic.
constexpr double tendencyWeight (int c, int d)
{
    switch (c)
    {
    case 0:
        return d == 2 || d == 3 || d == 4 || d == 7 ? 0.2 : 0.0;
    case 1:
        return d == -1 ? 0.8 : 0.0;
    case 2:
        return d == -2 ? 0.6 : (d == 1 || d == 2 ? 0.2 : 0.0);
    case 3:
    case 4:
        return d == -c || d == 7 - c ? 0.2 : 0.0;
    case 5:
        return d == -1 ? 0.6 : (d == -2 ? 0.4 : 0.0);
    case 6:
        return d == 1 ? 0.8 : (d == -1 ? 0.3 : 0.0);
    case 7:
        return d == 5 || d == -7 ? 0.5 : (d == 0 ? 0.2 : 0.0);
    case 8:
        return d == -1 ? 0.6 : 0.0;
    case 9:
        return d == -2 ? 0.4 : 0.0;
    case 10:
        return d == -2 ? 0.4 : 0.0;
    case 11:
        return d == 1 ? 1.2 : 0.0;
    default:
        return 0.0;
    }
}

namespace pitchUnit
{
// First-layer units; the second layer copies 0..22 and puts the capped steps in 23 and 24.
constexpr int up = 0, down = 1, upBefore = 2, downBefore = 3, degree0 = 4, minor = 16, high = 17, low = 18, onBeat = 19,
              duration = 20, leapUp = 21, leapDown = 22, upPastStep = 23, downPastStep = 24;
constexpr int stepUp = 23, stepDown = 24;
} // namespace pitchUnit

constexpr PitchWeights makePitchWeights()
{
    using namespace pitchUnit;
    PitchWeights w{};
    constexpr float semitone = 1.0f / 24.0f;

    w.w1[up][0] = 1.0f;
    w.b1[up] = -0.5f;
    w.w1[down][0] = -1.0f;
    w.b1[down] = 0.5f;
    w.w1[upBefore][1] = 1.0f;
    w.b1[upBefore] = -0.5f;
    w.w1[downBefore][1] = -1.0f;
    w.b1[downBefore] = 0.5f;
    for (int c = 0; c < 12; ++c)
        w.w1[degree0 + c][2 + c] = 1.0f;
    w.w1[minor][14] = 1.0f;
    w.w1[high][18] = 1.0f;
    w.b1[high] = -0.5f;
    w.w1[low][18] = -1.0f;
    w.b1[low] = 0.5f;
    w.w1[onBeat][16] = 1.0f;
    w.w1[duration][17] = 1.0f;
    w.w1[leapUp][0] = 1.0f;
    w.b1[leapUp] = -(0.5f + 4.5f * semitone);
    w.w1[leapDown][0] = -1.0f;
    w.b1[leapDown] = 0.5f - 4.5f * semitone;
    w.w1[upPastStep][0] = 1.0f;
    w.b1[upPastStep] = -(0.5f + 2.5f * semitone);
    w.w1[downPastStep][0] = -1.0f;
    w.b1[downPastStep] = 0.5f - 2.5f * semitone;

    for (int i = 0; i <= leapDown; ++i)
        w.w2[i][i] = 1.0f;
    w.w2[stepUp][up] = 1.0f;
    w.w2[stepUp][upPastStep] = -1.0f;
    w.w2[stepDown][down] = 1.0f;
    w.w2[stepDown][downPastStep] = -1.0f;

    for (int j = 0; j < pitchNetworkOutputCount; ++j)
    {
        const int d = j - 12;
        const double s = smoothDirection (d);
        const double size = absolute (d);
        const bool step = size >= 1 && size <= 2;
        w.b3[j] = (float) (-0.05 * size);
        w.w3[j][leapUp] = (float) (-10.0 * s);
        w.w3[j][leapDown] = (float) (10.0 * s);
        w.w3[j][stepUp] = step ? (float) (4.0 * direction (d)) : 0.0f;
        w.w3[j][stepDown] = step ? (float) (-4.0 * direction (d)) : 0.0f;
        w.w3[j][upBefore] = (float) (-3.0 * s);
        w.w3[j][downBefore] = (float) (3.0 * s);
        w.w3[j][high] = (float) (-6.0 * s);
        w.w3[j][low] = (float) (6.0 * s);
        for (int c = 0; c < 12; ++c)
            w.w3[j][degree0 + c] = (float) tendencyWeight (c, d);
        w.w3[j][minor] = (float) (-0.15 * s);
        const bool consonantLeap = size == 3 || size == 4 || size == 5 || size == 7 || size == 12;
        const bool dissonant = size == 1 || size == 6 || size == 10 || size == 11;
        w.w3[j][onBeat] = consonantLeap ? 0.2f : (dissonant ? -0.2f : 0.0f);
        w.w3[j][duration] = size >= 5 ? -1.5f : (step ? 0.3f : 0.0f);
    }
    return w;
}

namespace rhythmUnit
{
constexpr int previous0 = 0, before0 = 5, position = 10, onBeat = 11, barStart = 12, underHalf = 13, underQuarter = 14,
              underEighth = 15, underWhole = 16;
}

constexpr RhythmWeights makeRhythmWeights()
{
    using namespace rhythmUnit;
    RhythmWeights w{};
    for (int i = 0; i < 13; ++i)
        w.w1[i][i] = 1.0f;
    // What is left of the bar (input 13, in 1920-tick units) below a half, a
    // quarter, an eighth and a whole.
    const float limits[] = { 0.5f, 0.25f, 0.125f, 1.0f };
    for (int k = 0; k < 4; ++k)
    {
        w.w1[underHalf + k][13] = -1.0f;
        w.b1[underHalf + k] = limits[k];
    }
    for (int i = 0; i <= underWhole; ++i)
        w.w2[i][i] = 1.0f;

    const float base[] = { -0.6f, 0.2f, 0.5f, 0.0f, -0.6f };
    for (int k = 0; k < rhythmNetworkOutputCount; ++k)
    {
        w.b3[k] = base[k];
        w.w3[k][previous0 + k] = 0.7f;
    }
    w.w3[0][previous0] += 0.5f;
    w.w3[0][before0] = -0.4f;
    w.w3[2][before0 + 1] = 0.3f;
    w.w3[3][before0 + 1] = 0.2f;
    w.w3[1][previous0 + 3] = 0.3f;
    w.w3[2][previous0 + 3] = 0.3f;
    w.w3[3][previous0 + 3] -= 0.5f;
    w.w3[2][previous0 + 4] = 0.3f;
    w.w3[4][previous0 + 4] -= 0.9f;
    const float beat[] = { -0.3f, -0.1f, 0.3f, 0.4f, 0.2f };
    for (int k = 0; k < rhythmNetworkOutputCount; ++k)
        w.w3[k][onBeat] = beat[k];
    w.w3[3][barStart] = 0.3f;
    w.w3[4][barStart] = 0.3f;
    w.w3[3][position] = 0.3f;
    w.w3[4][position] = 0.2f;
    w.w3[3][underHalf] = -24.0f;
    w.w3[2][underQuarter] = -24.0f;
    w.w3[1][underEighth] = -24.0f;
    w.w3[4][underWhole] = -12.0f;
    return w;
}

constexpr PitchWeights pitchWeights = makePitchWeights();
constexpr RhythmWeights rhythmWeights = makeRhythmWeights();

// Sums run over the inputs in order for every unit, as a plain dot product
// would; zero activations are skipped since they add nothing.
template <int inputs, int outputs>
void evaluate (const NetworkWeights<inputs, outputs>& w, const float* x, float* result)
{
    float h1[hidden];
    float h2[hidden];
    float z[outputs];
    float sum1[hidden] = {};
    for (int j = 0; j < inputs; ++j)
        if (x[j] != 0.0f)
            for (int i = 0; i < hidden; ++i)
                sum1[i] += w.w1[i][j] * x[j];
    for (int i = 0; i < hidden; ++i)
        h1[i] = std::max (0.0f, w.b1[i] + sum1[i]);

    float sum2[hidden] = {};
    for (int j = 0; j < hidden; ++j)
        if (h1[j] != 0.0f)
            for (int i = 0; i < hidden; ++i)
                sum2[i] += w.w2[i][j] * h1[j];
    for (int i = 0; i < hidden; ++i)
        h2[i] = std::max (0.0f, w.b2[i] + sum2[i]);

    float sum3[outputs] = {};
    for (int j = 0; j < hidden; ++j)
        if (h2[j] != 0.0f)
            for (int k = 0; k < outputs; ++k)
                sum3[k] += w.w3[k][j] * h2[j];
    float zmax = -1e30f;
    for (int k = 0; k < outputs; ++k)
    {
        z[k] = w.b3[k] + sum3[k];
        zmax = std::max (zmax, z[k]);
    }
    float total = 0.0f;
    for (int k = 0; k < outputs; ++k)
    {
        result[k] = std::exp (z[k] - zmax);
        total += result[k];
    }
    total = std::max (total, 1e-9f);
    for (int k = 0; k < outputs; ++k)
        result[k] /= total;
}

double ticksAt480 (int32_t ticks, int32_t ppq)
{
    return (double) ticks * 480.0 / (double) std::max (1, ppq);
}
} // namespace

int networkDurationClass (int32_t ticks, int32_t ppq)
{
    // Exact comparisons of ticks x 480 against limit x ppq.
    const int64_t y = (int64_t) ticks * 480;
    const int64_t q = std::max (1, ppq);
    if (y <= 150 * q)
        return 0;
    if (y <= 300 * q)
        return 1;
    if (y <= 600 * q)
        return 2;
    if (y <= 1200 * q)
        return 3;
    return 4;
}

PitchNetworkInputs encodePitchNetworkInputs (int32_t lastInterval, int32_t intervalBefore, int32_t currentPitch,
                                             int32_t tonic, bool minorScale, int32_t onsetInBar, int32_t duration,
                                             int32_t ppq)
{
    PitchNetworkInputs x{};
    x[0] = (float) std::clamp (lastInterval, -12, 12) / 24.0f + 0.5f;
    x[1] = (float) std::clamp (intervalBefore, -12, 12) / 24.0f + 0.5f;
    const int64_t degree = pc12 ((int64_t) currentPitch - tonic);
    x[(size_t) (2 + degree)] = 1.0f;
    x[14] = minorScale ? 1.0f : 0.0f;
    const double onset = ticksAt480 (onsetInBar, ppq);
    x[15] = (float) (std::fmod (onset, 1920.0) / 1920.0);
    x[16] = std::fmod (onset, 480.0) == 0.0 ? 1.0f : 0.0f;
    x[17] = std::min (1.0f, (float) ticksAt480 (duration, ppq) / 1920.0f);
    x[18] = std::clamp ((float) (currentPitch - 48) / 48.0f, 0.0f, 1.0f);
    return x;
}

RhythmNetworkInputs encodeRhythmNetworkInputs (int32_t onsetInBar, int32_t previousValue, int32_t valueBefore,
                                               int32_t ppq, int32_t barLength)
{
    RhythmNetworkInputs x{};
    x[(size_t) networkDurationClass (previousValue, ppq)] = 1.0f;
    x[(size_t) (5 + networkDurationClass (valueBefore, ppq))] = 1.0f;
    const double position = ticksAt480 (onsetInBar, ppq);
    x[10] = (float) std::min (1.0, position / 1920.0);
    x[11] = std::fmod (position, 480.0) == 0.0 ? 1.0f : 0.0f;
    x[12] = onsetInBar == 0 ? 1.0f : 0.0f;
    const double bar = ticksAt480 (barLength, ppq);
    x[13] = (float) std::max (0.0, (bar - position) / 1920.0);
    return x;
}

const float* pitchNetwork (const PitchNetworkInputs& inputs)
{
    thread_local float output[pitchNetworkOutputCount];
    evaluate (pitchWeights, inputs.data(), output);
    return output;
}

const float* rhythmNetwork (const RhythmNetworkInputs& inputs)
{
    thread_local float output[rhythmNetworkOutputCount];
    evaluate (rhythmWeights, inputs.data(), output);
    return output;
}

const float* rhythmNetwork (int32_t onsetInBar, int32_t previousValue, int32_t valueBefore, int32_t ppq,
                            int32_t barLength)
{
    return rhythmNetwork (encodeRhythmNetworkInputs (onsetInBar, previousValue, valueBefore, ppq, barLength));
}
