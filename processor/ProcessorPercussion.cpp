/*
 * Swaps the percussion map under stateLock and moves the notes already written, in the parts and
 * in each variation, from the old map to the new.
 */
#include "processor/CantabelProcessor.h"

void CantabelProcessor::setPercussionMap (const PercussionMap& newMap)
{
    const StateLock::Scoped lock (stateLock);
    // Copied before the member is overwritten, as remapping needs both maps.
    const PercussionMap oldMap = percussionMap;
    if (percussionMapInRange (newMap))
    {
        percussionMap = newMap;
    }
    else
    {
        percussionMap = repairPercussionMap (newMap);
        ++percussionRepairs;
    }
    remapPercussionNotes (parts, oldMap, percussionMap);
    for (auto& variationParts : variations.parts)
        remapPercussionNotes (variationParts, oldMap, percussionMap);
}

PercussionMap CantabelProcessor::copyPercussionMap()
{
    const StateLock::Scoped lock (stateLock);
    return percussionMap;
}

PercussionMap CantabelProcessor::percussionSounds() const
{
    return sampler.usesGeneralMidiMap() ? generalMidiSoundTable() : percussionSoundTable();
}
