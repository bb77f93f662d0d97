#pragma once

#include "balance/libbase/BalanceRecords.h"

#include <vector>

// What level each track should reach and how measured levels become
// corrections. The meter plug-ins compile this too and judge tracks alike.

// Index into FamilyTrims, or -1 for the melody guide and parts outside 0..44.
int trimFamily (int part);
// Target in dB relative to the mix: the family's trim plus the part's
// offset, 3 dB lower for a short track and 9 dB lower for a layer track.
double partTargetOffset (int track, const FamilyTrims& trims);
// Level minus target, less the median of those over the measured tracks, so
// only the balance between tracks counts. NaN in, NaN out.
std::vector<double> computeDeviations (const std::vector<double>& levels, const FamilyTrims& trims);
// Minus the deviation, limited to -24..+24 dB; 0 where not measured.
std::vector<double> computeCorrections (const std::vector<double>& levels, const FamilyTrims& trims);
// The note velocity or CC7 value standing for a level change: 100 is 0 dB,
// limited to 1..127; -1 for a value that is not a number.
int dbToVelocity (double db);
