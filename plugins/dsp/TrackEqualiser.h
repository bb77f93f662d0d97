#pragma once

#include "balance/libdsp/Biquad.h"

#include <array>
#include <vector>

// The track equaliser values as the meter holds them (its corrections from
// the program), with the change counter that tells the audio thread to
// redesign.
struct TrackEqSettings
{
    bool eqActiva = true;
    float pasoAlto = 0.0f;
    float cuerpoHz = 0.0f;
    float cuerpoDb = 0.0f;
    float brilloHz = 0.0f;
    float brilloDb = 0.0f;
    float barroHz = 0.0f;
    float barroDb = 0.0f;
    int eqGeneration = 1;
};

// Per output channel: high-pass, body (peaking), brilliance (high shelf),
// mud (peaking), in series. Audio thread only.
struct TrackEqualiser
{
    using Set = std::array<Biquad, 4>;
    double sampleRate = 48000.0;
    std::vector<Set> sets;
    int seenGeneration = 0;
};

// max(output channels, 2) pass-through sets; the next rebuild redesigns.
void prepareTrackEqualiser (TrackEqualiser& eq, double sampleRate, int outputChannels);
// The mud cut never deepens a body cut past 4 dB together: the gain the mud
// stage gets for the asked body and mud gains.
double mudGain (double cuerpoDb, double barroDb);
// Redesigns after a change of eqGeneration, then filters the channels in
// place unless the equaliser is off or has nothing to do.
void rebuildCorrectionFilters (TrackEqualiser& eq, const TrackEqSettings& settings, float* const* channels,
                               int channelCount, int n);
