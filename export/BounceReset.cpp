/*
 * Puts the bounce settings back to their defaults: a fresh BounceSettings gets its lists sized per
 * part or per track, then replaces p.bounce in one move.
 */
#include "export/BounceReset.h"

#include "model/TechniqueKeys.h"
#include "processor/CantabelProcessor.h"

void resetBounceSettings (CantabelProcessor& p)
{
    // Fields not assigned below keep the initial values of BounceSettings.
    BounceSettings fresh;
    fresh.bounceAllowed.assign ((size_t) partCount, 255);
    fresh.bounceTechs.reserve ((size_t) partCount);
    for (int part = 0; part < partCount; ++part)
        fresh.bounceTechs.push_back (defaultTechniqueKeys (part));
    fresh.equilibrio.assign ((size_t) trackCount, 0.0);
    fresh.rangos.assign ((size_t) partCount, { -1, -1 });
    fresh.eq.assign ((size_t) trackCount, TrackEq{});
    fresh.bounceSpans.assign ((size_t) partCount, {});
    p.bounce = std::move (fresh);
}
