#pragma once

#include "balance/libbase/BalanceRecords.h"
#include "balance/libdsp/Biquad.h"
#include "balance/CalibrationMidi.h"

#include <vector>

// Squared magnitude of a biquad's coefficients at a frequency.
double biquadPowerResponse (const Biquad& filter, double sampleRate, double frequency);
// The loudness change in dB (to 0.1) that the record's high-pass, body and
// brilliance make on a 31-band spectrum; 0 for another band count.
double eqLoudnessChange (const TrackEq& eq, const std::vector<double>& bandsDb);
// The equaliser of every track from its measured spectrum against the
// other tracks of its family and variant; empty spectra give high-pass only.
std::vector<TrackEq> computeTrackEq (const std::vector<std::vector<double>>& spectra, const PercussionMap& map,
                                     const NoteRangeOverrides& ranges);
