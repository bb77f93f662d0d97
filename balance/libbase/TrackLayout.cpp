/*
 * Decides which track indexes a layout contains and converts between a track index and its place
 * in the calibration order. trackExists is the single test behind the count and both conversions,
 * so they agree on what is present. nthActiveTrack and activeTrackOrdinal walk the variants and,
 * inside each, scoreOrder() in the same sequence; a change to one walk must be made in the other.
 */
#include "balance/libbase/TrackLayout.h"

#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"

namespace
{
constexpr int variants = 3;

bool variantPresent (const TrackLayout& layout, int variant)
{
    return variant == 0 || (variant == 1 && layout.split) || (variant == 2 && layout.layer);
}
} // namespace

TrackLayout storedTrackLayout (int32_t splitAndLayer, uint64_t mask)
{
    TrackLayout layout;
    layout.split = (splitAndLayer & 1) != 0;
    layout.layer = (splitAndLayer & 2) != 0;
    // Bits above the last part go first, so a mask holding nothing but such bits also counts as
    // empty and becomes all parts.
    mask &= allMeterPartsMask;
    layout.mask = mask != 0 ? mask : allMeterPartsMask;
    return layout;
}

bool hasOnlyLongTrack (int part)
{
    return part == timpaniPart || isPercussionPart (part);
}

bool trackExists (const TrackLayout& layout, int track)
{
    if (track < 0 || track >= trackCount)
        return false;
    // Track 100 is variant 2, part 10: it needs the layer switch, bit 10 of the mask and a part
    // that has more than a long track.
    const int variant = track / partCount;
    const int part = track % partCount;
    if (part == melodyGuidePart || (layout.mask >> part & 1) == 0 || !variantPresent (layout, variant))
        return false;
    return variant == 0 || !hasOnlyLongTrack (part);
}

int countActiveTracks (const TrackLayout& layout)
{
    int count = 0;
    for (int track = 0; track < trackCount; ++track)
        count += trackExists (layout, track) ? 1 : 0;
    return count;
}

int nthActiveTrack (const TrackLayout& layout, int n)
{
    if (n < 0)
        return -1;
    for (int variant = 0; variant < variants; ++variant)
        for (const int part : scoreOrder())
        {
            const int track = variant * partCount + part;
            // n counts down only on tracks that exist, because the && skips the decrement for the
            // others.
            if (trackExists (layout, track) && n-- == 0)
                return track;
        }
    return -1;
}

int activeTrackOrdinal (const TrackLayout& layout, int track)
{
    if (!trackExists (layout, track))
        return -1;
    const int variant = track / partCount;
    int ordinal = 0;
    // Whole variants before this one are counted first, then the parts ahead of it in its own
    // variant.
    for (int v = 0; v < variant; ++v)
        for (const int part : scoreOrder())
            ordinal += trackExists (layout, v * partCount + part) ? 1 : 0;
    for (const int part : scoreOrder())
    {
        if (part == track % partCount)
            return ordinal;
        ordinal += trackExists (layout, variant * partCount + part) ? 1 : 0;
    }
    return -1;
}

juce::String trackDisplayName (int track, bool split)
{
    if (track < 0 || track >= trackCount)
        return {};
    const int variant = track / partCount;
    const int part = track % partCount;
    auto name = partLabel (part);
    if (variant == 1)
        return name + trString (" (corto)");
    if (variant == 2)
        return name + trString (" (capa)");
    // Without a split there is no short track to tell it from, so the long track keeps the bare
    // part name.
    if (split && !hasOnlyLongTrack (part))
        return name + trString (" (largo)");
    return name;
}
