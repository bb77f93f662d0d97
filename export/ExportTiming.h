#pragma once

#include "export/ExportSettings.h"

#include <cstdint>

// The time base the track layout and the layer notes share: a division
// below 1 counts as 480, a tempo below 1 bpm as 1 in every conversion.

int exportDivision (const ExportSettings& settings);
// The last tempo entry, in list order, at or before the tick; else the
// piece's tempo (112 when below 1).
int exportTempoAt (const ExportSettings& settings, int64_t tick);
double exportTicksToSeconds (const ExportSettings& settings, int64_t ticks, int64_t atTick);
// Rounded to the nearest tick.
int64_t exportSecondsToTicks (const ExportSettings& settings, double seconds, int64_t atTick);
// A start moved earlier by that many ticks, never below 0.
int32_t movedEarlier (int64_t tick, int64_t ticks);
