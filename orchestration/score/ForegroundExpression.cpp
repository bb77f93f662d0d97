/*
 * Rescales expression events in place, finding each one's bar by binary search over barStarts,
 * which must be ascending.
 */
#include "orchestration/score/ForegroundExpression.h"

#include <algorithm>
#include <cmath>

void shapeExpressionForForeground (ControllerList& events, const std::vector<double>& dB,
                                   const std::vector<int32_t>& barStarts, int ppq)
{
    if (dB.empty() || barStarts.empty() || std::all_of (dB.begin(), dB.end(), [] (double v) { return v == 0.0; }))
        return;
    const auto at = [&] (size_t i) { return i < dB.size() ? dB[i] : 0.0; };
    const int64_t r = std::max (ppq / 2, 1);
    for (auto& e : events)
    {
        if (e.controller != 11)
            continue;
        const auto n = (size_t) (std::upper_bound (barStarts.begin(), barStarts.end(), e.tick) - barStarts.begin());
        double v = n >= 1 ? at (n - 1) : 0.0;
        if (n < barStarts.size())
        {
            const int64_t next = barStarts[n];
            if (next - r < (int64_t) e.tick)
            {
                const double w = at (n);
                // With ppq 480 and a bar line at 1920, tick 1800 gives (1800 + 240 - 1920) / 240,
                // halfway between the two corrections.
                v += (w - v) * (double) ((int64_t) e.tick + r - next) / (double) r;
            }
        }
        if (v == 0.0 || !std::isfinite (v))
            continue;
        const double scaled = std::pow (10.0, v / 40.0) * e.value;
        // The cap before rounding keeps a huge product within lround's range; +6 dB takes 64 to
        // 90, and a cut stops at 1.
        e.value = (int) std::clamp<double> ((double) std::lround (std::min (scaled, 1.0e6)), 1.0, 127.0);
    }
}
