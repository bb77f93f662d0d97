#pragma once

#include "balance/libbase/MeterBlockAccess.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Which calibration tracks exist. A track index is variant * 45 + part:
// variant 0 the long (or only) track, 1 the short notes, 2 the layer.
// The meter plug-ins compile this too and must number tracks the same way.
struct TrackLayout
{
    bool split = false;
    bool layer = false;
    uint64_t mask = allMeterPartsMask; // bit p: part p present

    bool operator== (const TrackLayout&) const = default;
};

// The layout saved with a calibration file: bit 0 split, bit 1 layer; a
// mask of 0 means every part.
TrackLayout storedTrackLayout (int32_t splitAndLayer, uint64_t mask);

// Timpani and percussion only ever have a long track.
bool hasOnlyLongTrack (int part);
bool trackExists (const TrackLayout& layout, int track);

// The calibration order: every long track in score order, then the short
// tracks, then the layer tracks.
int countActiveTracks (const TrackLayout& layout);
// -1 when n is outside 0..count-1.
int nthActiveTrack (const TrackLayout& layout, int n);
// -1 when the track is outside 0..134 or missing from the layout.
int activeTrackOrdinal (const TrackLayout& layout, int track);

// The part name with " (corto)", " (capa)" or, when split and the part has a
// short track, " (largo)"; translated.
juce::String trackDisplayName (int track, bool split);
