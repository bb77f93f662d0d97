#include "balance/TrackLayoutState.h"
#include "FreshBlock.h"
#include "balance/MeterBlockAccess.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

TEST (CalibrationLayoutState, PublishesTheStoredLayoutElseTheCurrentOne)
{
    CantabelProcessor p;
    auto block = cantabel::test::freshBlock();
    {
        const StateLock::Scoped lock (p.stateLock);
        p.parts.assign ((size_t) partCount, {});
        p.bounce.bounceSplit = true;
        p.bounce.calendarioMidi = -1;
    }
    // No notes anywhere: every part.
    EXPECT_EQ (currentTrackLayout (p).mask, allMeterPartsMask);
    {
        const StateLock::Scoped lock (p.stateLock);
        p.parts[11].push_back (Note{});
        p.parts[2].push_back (Note{});
    }
    const auto current = currentTrackLayout (p);
    EXPECT_TRUE (current.split);
    EXPECT_FALSE (current.layer);
    EXPECT_EQ (current.mask, (uint64_t (1) << 11) | (uint64_t (1) << 2));
    EXPECT_EQ (exportTrackFlags (p).mask, allMeterPartsMask);
    EXPECT_EQ (trackDisplayName (p, 11), partLabel (11) + " (largo)");

    publishPartMask (p, block.get());
    auto published = readPublishedLayout (*block);
    EXPECT_TRUE (published.longShortSplit);
    EXPECT_EQ (published.partMask, current.mask);

    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.calendarioMidi = 2;                                   // layer, no split
        p.bounce.partesMidi = uint64_t (1) << 20 | uint64_t (1) << 50; // bits past 44 are dropped
    }
    EXPECT_EQ (calibrationTrackLayout (p).mask, uint64_t (1) << 20);
    publishPartMask (p, block.get());
    published = readPublishedLayout (*block);
    EXPECT_FALSE (published.longShortSplit);
    EXPECT_TRUE (published.layerTracks);
    EXPECT_EQ (published.partMask, uint64_t (1) << 20);

    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.partesMidi = 0;
    }
    EXPECT_EQ (calibrationTrackLayout (p).mask, allMeterPartsMask);
    publishPartMask (p, nullptr); // no block: nothing happens
}
