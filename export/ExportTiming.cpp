/*
 * Converts between ticks and seconds at the one tempo in force at atTick, so a tempo change inside
 * the span has no effect.
 */
#include "export/ExportTiming.h"

#include <algorithm>
#include <cmath>

int exportDivision (const ExportSettings& s)
{
    return s.division < 1 ? 480 : s.division;
}

int exportTempoAt (const ExportSettings& s, int64_t tick)
{
    int bpm = s.tempo < 1 ? 112 : s.tempo;
    for (const auto& t : s.tempos)
        if (t.tick <= tick)
            bpm = t.bpm;
    return bpm;
}

double exportTicksToSeconds (const ExportSettings& s, int64_t ticks, int64_t atTick)
{
    // With division 480 and 120 bpm, 240 ticks give 240 / 480 * 60 / 120 = 0.25 seconds.
    return (double) ticks / exportDivision (s) * 60.0 / std::max (exportTempoAt (s, atTick), 1);
}

int64_t exportSecondsToTicks (const ExportSettings& s, double seconds, int64_t atTick)
{
    return std::llround (seconds * std::max (exportTempoAt (s, atTick), 1) / 60.0 * exportDivision (s));
}

int32_t movedEarlier (int64_t tick, int64_t ticks)
{
    return (int32_t) std::clamp<int64_t> (tick - ticks, 0, INT32_MAX);
}
