/*
 * Runs up to four filters in series over each output channel, in place. Preparing sizes the sets
 * for the sample rate; from then on, each call compares the settings' generation with the last one
 * seen and redesigns only when they differ. A stage without an effective gain or frequency becomes
 * a pass-through, so the chain keeps four stages.
 */
#include "plugins/dsp/TrackEqualiser.h"

#include <algorithm>

namespace
{
void designSet (TrackEqualiser::Set& set, double fs, const TrackEqSettings& s)
{
    if (s.pasoAlto > 0.0f)
        designHighPass (set[0], fs, s.pasoAlto, 0.70710678);
    else
        makePassThrough (set[0]);
    if (s.cuerpoDb != 0.0f && s.cuerpoHz > 0.0f)
        designPeaking (set[1], fs, s.cuerpoHz, 1.0, s.cuerpoDb);
    else
        makePassThrough (set[1]);
    if (s.brilloDb != 0.0f && s.brilloHz > 0.0f)
        designHighShelf (set[2], fs, s.brilloHz, s.brilloDb);
    else
        makePassThrough (set[2]);
    const double mud = mudGain (s.cuerpoDb, s.barroDb);
    if (mud != 0.0 && s.barroHz > 0.0f)
        designPeaking (set[3], fs, s.barroHz, 1.0, mud);
    else
        makePassThrough (set[3]);
}
} // namespace

void prepareTrackEqualiser (TrackEqualiser& eq, double sampleRate, int outputChannels)
{
    eq.sampleRate = designRate (sampleRate);
    eq.sets.assign ((size_t) std::max (outputChannels, 2), {});
    eq.seenGeneration = 0;
}

double mudGain (double cuerpoDb, double barroDb)
{
    // The lower limit shrinks as the body cut grows: a body gain of -2 dB allows a mud cut of 2
    // dB, and -5 dB allows none. The outer min keeps the limit at or below 0, as std::clamp needs
    // its bounds in order.
    const double lower = std::min (cuerpoDb >= 0.0 ? -3.0 : -4.0 - cuerpoDb, 0.0);
    return std::clamp (barroDb, lower, 0.0);
}

void rebuildCorrectionFilters (TrackEqualiser& eq, const TrackEqSettings& s, float* const* channels, int channelCount,
                               int n)
{
    // This comes before the early return, so changes made while the equaliser is off are already
    // designed when it is switched on.
    if (s.eqGeneration != eq.seenGeneration)
    {
        eq.seenGeneration = s.eqGeneration;
        for (auto& set : eq.sets)
            designSet (set, eq.sampleRate, s);
    }
    if (!s.eqActiva || (s.pasoAlto <= 0.0f && s.cuerpoDb == 0.0f && s.brilloDb == 0.0f && s.barroDb == 0.0f))
        return;
    if (channels == nullptr)
        return;
    const int used = std::min (channelCount, (int) eq.sets.size());
    for (int c = 0; c < used; ++c)
        if (channels[c] != nullptr)
            processBiquads (eq.sets[(size_t) c].data(), 4, channels[c], n);
}
