/*
 * Takes each track's lead from the library profile, lets the user's own figure replace it and
 * limits the result.
 */
#include "export/TrackLeadTimes.h"

#include "export/libdsp/LibraryProfiles.h"
#include "processor/CantabelProcessor.h"

#include <algorithm>
#include <cmath>

std::vector<double> trackLeadTimes (CantabelProcessor& p)
{
    const StateLock::Scoped lock (p.stateLock);
    const auto& bounce = p.bounce;
    if (!bounce.adelantar)
        return {};

    std::vector<double> leads ((size_t) trackCount, 0.0);
    for (int t = 0; t < trackCount; ++t)
    {
        double ms = libraryTrackDelayMs (bounce.perfilLibreria, t);
        // A missing, NaN or infinite entry keeps the library's figure, whereas a finite 0 does
        // replace it.
        if (t < (int) bounce.retrasos.size() && std::isfinite (bounce.retrasos[(size_t) t]))
            ms = bounce.retrasos[(size_t) t];
        leads[(size_t) t] = std::clamp (ms, 0.0, 250.0);
    }
    return leads;
}
