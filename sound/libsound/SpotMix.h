#pragma once

#include "sound/libsound/SampleInterpolation.h"

namespace tembrel
{
// A modulated note's samples worked out one by one (positions, levels
// times the base gain, tremolo factors), interpolated and mixed side by
// side with the operations of the voice's one-by-one mix in its order.
// Every position lies at least 1 into its zone and 3 before its end.
struct SampleSpots
{
    const int16_t* main;
    const int16_t* layer;   // null: no layer, or one that has run out
    const int16_t* partner; // null: no other half, or one that has run out
    const double *mainAt, *layerAt, *partnerAt;
    const float* gain;
    const float* tremolo; // the main zone's and the other half's, not the layer's
    float mainLeft, mainRight, layerLeft, layerRight, partnerLeft, partnerRight;
    float* outL;
    float* outR; // null: a one-channel buffer
};

// Adds the `count` samples to the output, eight, four or one at a time.
void mixSpots (const SampleSpots& s, int count);

#if TEMBREL_WIDE_VOICES
// Eight at a time: returns the samples done, a multiple of 8 (only call
// when wideVoices).
int mixWideSpots (const SampleSpots& s, int count);

// A clear run of a note with a layer or a stereo half, as the voice's
// four-at-a-time loop takes it (positions from each four's start, levels
// one after another), eight samples at a time. The level stays at env or
// moves by `step` (times or plus, as `change` says), and the run stops
// before the eight levels of a step would leave its state (`bound`).
struct LayeredRun
{
    const int16_t* main;
    const int16_t* layer;   // null: no layer, or one that has run out
    const int16_t* partner; // null: no other half; else it shares the main positions
    double pos, inc, layerPos, layerInc;
    float mainLeft, mainRight, layerLeft, layerRight, partnerLeft, partnerRight;
    float* outL;
    float* outR; // null: a one-channel buffer
    float env, step, bound, baseGain;
    enum Change
    {
        stays,
        times, // the levels stay above bound
        plus   // the levels stay below bound
    } change;
};

// Returns the samples done, a multiple of 8 (only call when wideVoices).
int renderLayered (LayeredRun& r, int count);
#endif
} // namespace tembrel
