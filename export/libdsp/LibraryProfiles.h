#pragma once

#include <cstdint>

// What the two supported commercial sample libraries need per export track
// (track = variant * 45 + part). Profile 0 is no library.

// The room's share on a track: its tail factor, its own pre-delay in ms
// (-1 the room's default) and the low cut of its reverb in Hz (0 none).
struct TrackTiming
{
    double tailFactor = 1.0;
    double preDelayMs = -1.0;
    double lowCutHz = 0.0;

    bool operator== (const TrackTiming&) const = default;
};

const char* libraryProfileName (int profile);
// Milliseconds the library's patch for the track needs to speak.
double libraryTrackDelayMs (int profile, int track);
TrackTiming libraryTrackTiming (int profile, int track);
