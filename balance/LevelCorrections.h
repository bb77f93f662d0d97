#pragma once

#include "balance/libbase/BalanceRecords.h"
#include "balance/libbase/MeterBlockAccess.h"

#include <juce_core/juce_core.h>

#include <vector>

class CantabelProcessor;

// One live meter as the program reads it, through the block's checked readers.
struct LiveMeter
{
    int slot = -1;
    MeterSlotReading reading;
    std::vector<double> bandLevels; // 31 dB values, or empty
};

// Every call reads the 128 slots afresh; a missing block gives nothing.
std::vector<LiveMeter> listLiveMeters (const SharedMeterBlock* block);
// Per track the energy mean of its meters' calibration levels; NaN where none.
std::vector<double> measuredTrackLevels (const std::vector<LiveMeter>& meters);
// Per track how much later than the fastest track it speaks, in ms; NaN
// where not measured. Attacks a second or more off the median are dropped.
std::vector<double> measuredNoteLeads (const std::vector<LiveMeter>& meters);
// Per track the energy mean of its meters' band levels; empty where none.
std::vector<std::vector<double>> meterBandSpectra (const std::vector<LiveMeter>& meters);

// "Calcular y aplicar": the measured levels, leads and spectra become the
// project's corrections; the number of measured tracks, 0 when nothing was
// measured (and then nothing changes).
int computeBalance (CantabelProcessor& processor);
int computeBalance (CantabelProcessor& processor, const SharedMeterBlock* block);
// Sends gain and equaliser to every live meter standing for a track; the
// number of meters written.
int pushCorrectionsToMeters (CantabelProcessor& processor);
int pushCorrectionsToMeters (CantabelProcessor& processor, SharedMeterBlock* block);
// The gain a live meter of the track is told to apply; NaN without one.
double meterCorrectionForTrack (CantabelProcessor& processor, int track);
double meterCorrectionForTrack (CantabelProcessor& processor, const SharedMeterBlock* block, int track);
// Names of the calibration tracks no meter measured, in calibration order.
juce::StringArray unmeasuredTrackNames (CantabelProcessor& processor);
juce::StringArray unmeasuredTrackNames (CantabelProcessor& processor, const SharedMeterBlock* block);
