#pragma once

#include "balance/libbase/TrackLayout.h"

class CantabelProcessor;
struct SharedMeterBlock;

// The export's split and layer settings over all 45 parts.
TrackLayout exportTrackFlags (CantabelProcessor& processor);
// exportTrackFlags over the parts that have notes; all parts when none has.
TrackLayout currentTrackLayout (CantabelProcessor& processor);
// The layout of the last calibration file written, else the current one.
TrackLayout calibrationTrackLayout (CantabelProcessor& processor);
juce::String trackDisplayName (CantabelProcessor& processor, int track);
// Tells the meters the calibration layout; writes only what changed.
void publishPartMask (CantabelProcessor& processor);
void publishPartMask (CantabelProcessor& processor, SharedMeterBlock* block);
