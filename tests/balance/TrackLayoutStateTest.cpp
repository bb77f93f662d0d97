/*
 * Follows the track layout and the mix corrections from the processor's settings to where others
 * read them: the shared block and the project file. A calendarioMidi of -1 means no layout is
 * stored, and the parts that have notes decide; otherwise the stored value and partesMidi do.
 * Settings are changed under the state lock, which is released before the functions under test are
 * called.
 */
#include "balance/TrackLayoutState.h"
#include "FreshBlock.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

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
    // The export flags cover every part even though just two have notes, unlike the current
    // layout.
    EXPECT_EQ (exportTrackFlags (p).mask, allMeterPartsMask);
    EXPECT_EQ (trackDisplayName (p, 11), partLabel (11) + " (largo)");

    publishPartMask (p, block.get());
    auto published = readPublishedLayout (*block);
    EXPECT_TRUE (published.longShortSplit);
    EXPECT_EQ (published.partMask, current.mask);

    {
        const StateLock::Scoped lock (p.stateLock);
        // The stored layout wins over bounceSplit, which is still true, so the published split
        // turns false. Of bits 20 and 50 only bit 20 reaches the mask.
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
    // A stored mask of 0 counts as every part, not as none.
    EXPECT_EQ (calibrationTrackLayout (p).mask, allMeterPartsMask);
    publishPartMask (p, nullptr); // no block: nothing happens
}

// What "Calcular y aplicar" stores survives saving and opening the project.
TEST (CalibrationLayoutState, SavedCorrectionsComeBackToTheirPrecision)
{
    CantabelProcessor p;
    // A fixed seed gives the same values on every run, so a failure can be repeated. It must not
    // be 0, or the shifts below would yield nothing but zeros.
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    const auto next = [&] (double low, double high)
    {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // The top 53 bits, as many as a double holds exactly, divided by 2^53 give a fraction from
        // 0 to below 1, which is then stretched over the range.
        return low + (high - low) * (double) (seed >> 11) / (double) (uint64_t (1) << 53);
    };
    std::vector<double> levels ((size_t) trackCount);
    std::vector<TrackEq> eqs ((size_t) trackCount);
    for (size_t t = 0; t < levels.size(); ++t)
    {
        // Levels lie on tenths, but every seventh gets 0.04 more. Saved with one decimal, 3.04
        // would come back as 3.0 and miss the tolerance of 0.005; the equaliser fields below are
        // allowed 0.05.
        levels[t] = std::round (next (-24.0, 24.0) * 10.0) / 10.0 + (t % 7 == 0 ? 0.04 : 0.0);
        eqs[t] = TrackEq{ next (0.0, 2000.0), next (0.0, 20000.0), next (-6.0, 6.0), next (0.0, 20000.0),
                          next (-6.0, 6.0),   next (0.0, 2000.0),  next (-3.0, 0.0), next (-24.0, 24.0) };
    }
    {
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.equilibrio = levels;
        p.bounce.eq = eqs;
        p.bounce.calendarioMidi = 1;
        p.bounce.partesMidi = 0x1234;
    }
    const auto file = juce::File::createTempFile (".cantabelproj");
    ASSERT_TRUE (p.saveProjectFile (file));
    // A second processor loads the file, so its values cannot be left over from the first.
    CantabelProcessor q;
    ASSERT_TRUE (q.loadProjectFile (file));
    file.deleteFile();
    const StateLock::Scoped lock (q.stateLock);
    ASSERT_EQ (q.bounce.equilibrio.size(), levels.size());
    ASSERT_EQ (q.bounce.eq.size(), eqs.size());
    for (size_t t = 0; t < levels.size(); ++t)
    {
        EXPECT_NEAR (q.bounce.equilibrio[t], levels[t], 0.005 + 1e-9) << t;
        const auto& a = q.bounce.eq[t];
        const auto& b = eqs[t];
        for (const auto field :
             { &TrackEq::highPassHz, &TrackEq::bodyHz, &TrackEq::bodyDb, &TrackEq::brillianceHz, &TrackEq::brillianceDb,
               &TrackEq::mudHz, &TrackEq::mudDb, &TrackEq::gainCompensationDb })
            EXPECT_NEAR (a.*field, b.*field, 0.05 + 1e-9) << t;
    }
    EXPECT_EQ (q.bounce.calendarioMidi, 1);
    EXPECT_EQ (q.bounce.partesMidi, 0x1234u);
}
