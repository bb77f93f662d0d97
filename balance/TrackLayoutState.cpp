/*
 * Works out which tracks exist, from the split and layer settings and a mask of parts, and
 * publishes that to the meters. What is published is the layout stored with the calibration, if
 * there is one, and otherwise the layout of the current project. The project state is read under
 * the state lock.
 */
#include "balance/TrackLayoutState.h"

#include "balance/libbase/MeterBlockAccess.h"
#include "processor/CantabelProcessor.h"

TrackLayout exportTrackFlags (CantabelProcessor& p)
{
    const StateLock::Scoped lock (p.stateLock);
    TrackLayout layout;
    layout.split = p.bounce.bounceSplit;
    layout.layer = p.bounce.bounceCapa;
    return layout;
}

TrackLayout currentTrackLayout (CantabelProcessor& p)
{
    auto layout = exportTrackFlags (p);
    const StateLock::Scoped lock (p.stateLock);
    uint64_t mask = 0;
    for (size_t part = 0; part < p.parts.size() && part < (size_t) partCount; ++part)
        if (!p.parts[part].empty())
            mask |= uint64_t (1) << part;
    layout.mask = mask != 0 ? mask : allMeterPartsMask;
    return layout;
}

TrackLayout calibrationTrackLayout (CantabelProcessor& p)
{
    int32_t stored = -1;
    uint64_t storedMask = 0;
    {
        const StateLock::Scoped lock (p.stateLock);
        stored = p.bounce.calendarioMidi;
        storedMask = p.bounce.partesMidi;
    }
    // A negative value means no calibration layout is stored. Both fields were copied under one
    // lock, so they belong together.
    if (stored < 0)
        return currentTrackLayout (p);
    return storedTrackLayout (stored, storedMask);
}

juce::String trackDisplayName (CantabelProcessor& p, int track)
{
    return trackDisplayName (track, exportTrackFlags (p).split);
}

void publishPartMask (CantabelProcessor& p)
{
    publishPartMask (p, openSharedMeterBlock());
}

void publishPartMask (CantabelProcessor& p, SharedMeterBlock* block)
{
    if (block == nullptr)
        return;
    const auto layout = calibrationTrackLayout (p);
    writePublishedLayout (*block, { layout.split, layout.layer, layout.mask });
}
