/*
 * Checks the piece analysis from single spectra up to the data published for the main program.
 * Spectra built by hand go through the audibility and masking functions, whose results collect in
 * a PieceAnalysis and are read back as rows and bar records. Further tests look for excess low-mid
 * energy in a mix, gather the band records of live meters from the shared block, and follow the
 * ring between the audio thread and the analysis step. Band values are powers, so a factor of 10
 * is 10 dB.
 */
#include "balance/CalibrationSignal.h"
#include "plugins/redivivi/MudAnalysis.h"
#include "plugins/redivivi/PieceMasking.h"
#include "plugins/redivivi/RediviviTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cantabel::test;

namespace
{
// The listening level passed to the audibility functions; it decides which bands lie above the
// threshold in quiet.
constexpr double level = 103.0;

TrackBands flat (double power)
{
    TrackBands b;
    b.fill (power);
    return b;
}

// Adds up the powers band by band, as the analysis expects a mix that contains the tracks it is
// given.
MixBands mixOf (const std::vector<MeteredTrack>& tracks)
{
    MixBands m{};
    for (const auto& t : tracks)
        for (int i = 0; i < levelBandCount; ++i)
            m[(size_t) i] += (float) t.bands[(size_t) i];
    return m;
}

// A live meter slot standing for the track.
int meterFor (SharedMeterBlock& block, int track, uint32_t now)
{
    // The time passed as now marks how fresh the slot is, so a test can create a meter that has
    // stopped by passing an older one.
    const int s = claimMeterSlot (block, now);
    sharedStore (block.slots[(size_t) s].track, (int32_t) track);
    return s;
}

BandValues bandValues (const TrackBands& bands)
{
    BandValues v{};
    for (int i = 0; i < levelBandCount; ++i)
        v[(size_t) i] = (float) bands[(size_t) i];
    return v;
}
} // namespace

TEST (RediviviPieceTest, AudibilityOfHandBuiltSpectra)
{
    const auto t = flat (1e-4);
    // Alone: the masker is empty, every band above threshold is heard.
    EXPECT_DOUBLE_EQ (audibleShare (t, flat (0.0), level).share, 1.0);
    // At the spread masker's level: heard; 10 dB under it: masked.
    const auto spread = spreadMasker (flat (1e-4));
    // A band exactly at the masker's level counts as heard.
    EXPECT_DOUBLE_EQ (audibleShareSpread (spread, spread, level).share, 1.0);
    TrackBands under = spread;
    for (auto& v : under)
        v /= 10.0;
    const auto r = audibleShareSpread (under, spread, level);
    EXPECT_NEAR (r.share, 0.0, 1e-12);
    EXPECT_GE (r.worstBand, 0);
    // The share is zero but the total weight is not: these bands would be heard in quiet and are
    // lost only to the masker.
    EXPECT_GT (r.total, 1.0);
    // Nothing above the threshold in quiet: no weight, no worst band.
    const auto quiet = audibleShare (flat (1e-16), flat (0.0), level);
    EXPECT_EQ (quiet.total, 0.0);
    EXPECT_EQ (quiet.worstBand, -1);
    // The track lies 10 dB under the masker, so a gain of 24 dB lifts it 14 dB above, while no
    // gain leaves it masked.
    EXPECT_TRUE (audibleWithGain (under, spread, level, 24.0));
    EXPECT_FALSE (audibleWithGain (under, spread, level, 0.0));
}

TEST (RediviviPieceTest, MaskingSixteenthsCountBarsMaskersAndRises)
{
    PieceAnalysis a;
    // The soft track is 50 dB under the loud one, more than the largest rise that is tried. The
    // third track plays alone and has nothing to mask it.
    const MeteredTrack loud{ 11, flat (1e-2) }, soft{ 20, flat (1e-7) }, alone{ 3, flat (1e-4) };
    // Bars 3, 4, 5, 7 and 9 masked for the soft track.
    for (const int bar : { 3, 4, 5, 7, 9 })
    {
        const std::vector<MeteredTrack> tracks = { loud, soft };
        analyseMaskingSixteenth (a, bar, mixOf (tracks), tracks, level, true);
    }
    // Bar 2 comes after the higher bars on purpose: the lowest bar must follow the smallest
    // number, not the first one seen.
    analyseMaskingSixteenth (a, 2, mixOf ({ alone }), { alone }, level, true);
    EXPECT_EQ (a.sixteenthsSeen, 6);
    EXPECT_EQ (a.lowestBar, 2);
    EXPECT_EQ (a.mudCount, 0); // never more than five sounding tracks

    const auto rows = pieceSummaryRows (a);
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].track, 20); // most masked first
    EXPECT_EQ (rows[0].masked, 5);
    EXPECT_EQ (rows[0].mainMasker, 11);
    // Neighbouring bars are joined into a range and single bars stay alone.
    EXPECT_EQ (formatBarRanges (rows[0].maskedBarRanges), "3-5, 7, 9");
    EXPECT_EQ (rows[1].track, 3); // never masked, in track order
    EXPECT_EQ (rows[1].masked, 0);
    EXPECT_EQ (rows[1].worstBand, -1);
    EXPECT_EQ (rows[1].mainMasker, -1);
    EXPECT_EQ (rows[2].track, 11);

    const auto bars = trackBarRecords (a, 20);
    ASSERT_EQ (bars.size(), 5u);
    // 50 dB under its masker: +24 dB cannot free it.
    EXPECT_EQ (bars[0].neededRise, 24.0);
    EXPECT_EQ (bars[0].mainMasker, 11);
}

TEST (RediviviPieceTest, TheNeededRiseIsTheSmallestThatFreesTheTrack)
{
    PieceAnalysis a;
    // Only 10 dB apart this time, so a rise within the 24 dB limit can free the soft track.
    const MeteredTrack loud{ 11, flat (1e-3) }, soft{ 20, flat (1e-4) };
    const std::vector<MeteredTrack> tracks = { loud, soft };
    analyseMaskingSixteenth (a, 1, mixOf (tracks), tracks, level, false);
    const auto bars = trackBarRecords (a, 20);
    ASSERT_EQ (bars.size(), 1u);
    ASSERT_EQ (bars[0].masked, 1);
    const double rise = bars[0].neededRise;
    EXPECT_GT (rise, 0.0);
    EXPECT_LT (rise, 24.0);
    // With two tracks, what masks the soft one is the loud one alone, so its spread spectrum is
    // enough to check the result independently.
    const auto spread = spreadMasker (loud.bands);
    EXPECT_TRUE (audibleWithGain (soft.bands, spread, level, rise));
    // Checks the other side of the limit: 0.02 dB less must leave the track masked, so a rise that
    // is merely large enough fails.
    EXPECT_FALSE (audibleWithGain (soft.bands, spread, level, rise - 0.02));
}

TEST (RediviviPieceTest, MudOfHandBuiltMixes)
{
    struct Case
    {
        const char* name;
        double bumpDb;
        int track;
        int peakBand; // the track's strongest band
        double wantExcess;
        double wantCut;          // 0: no suggestion
        double wantHz1, wantHz2; // allowed suggestion centres
    };
    // Bands 9 to 12 carry the bump. For the cello and the timpani the suggested centre must differ
    // from the track's strongest band, and two neighbours in strength leave either of two centres
    // acceptable.
    const Case cases[] = {
        { "flat mix", 0.0, 20, 10, 0.0, 0.0, 0, 0 },
        { "+6 dB low-mid bump", 6.0, 20, 11, 6.0, -3.0, thirdOctaveCentre (11), thirdOctaveCentre (11) },
        { "+3 dB bump", 3.0, 20, 11, 3.0, -2.0, thirdOctaveCentre (11), thirdOctaveCentre (11) },
        { "cello peaking at 315 Hz", 6.0, 14, 11, 6.0, -3.0, thirdOctaveCentre (9), thirdOctaveCentre (10) },
        { "timpani", 6.0, 8, 12, 6.0, -3.0, thirdOctaveCentre (7), thirdOctaveCentre (10) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TrackBands mix = flat (1.0);
        for (int i = 9; i <= 12; ++i)
            mix[(size_t) i] *= std::pow (10.0, c.bumpDb / 10.0);
        TrackBands track = flat (0.01);
        // The track is strong in bands 7 to 12, with the peak band at twice the power of the
        // others, so the strongest band is unambiguous.
        for (int i = 7; i <= 12; ++i)
            track[(size_t) i] = 1.0 + (i == c.peakBand ? 1.0 : 0.0);
        const auto r = analyseMud (mix, { { c.track, track }, { 40, flat (0.01) } });
        EXPECT_NEAR (r.excessDb, c.wantExcess, 0.01);
        if (c.wantCut == 0.0)
        {
            EXPECT_TRUE (r.suggestions.empty());
            continue;
        }
        ASSERT_EQ (r.suggestions.size(), 1u); // the quiet track 40 carries under 15 %
        EXPECT_EQ (r.suggestions[0].track, c.track);
        EXPECT_EQ (r.suggestions[0].cutDb, c.wantCut);
        const double hz = r.suggestions[0].frequencyHz;
        EXPECT_TRUE (hz == c.wantHz1 || hz == c.wantHz2) << hz;
        // Only the cello is really tested here. For the other tracks the factor is 0, and a
        // suggested frequency is never 0.
        EXPECT_NE (hz, thirdOctaveCentre (11) * (c.track == 14 ? 1.0 : 0.0));
    }
    // Too few fitted bands: nothing at all.
    TrackBands sparse{};
    // A single band with energy gives no curve to compare against, so the excess must be zero and
    // not some arbitrary number.
    sparse[10] = 1.0;
    EXPECT_EQ (analyseMud (sparse, {}).excessDb, 0.0);
}

TEST (RediviviPieceTest, BandRecordsOfLiveMetersFeedTheAnalysisAndItsPublication)
{
    RediviviRig rig;
    auto& block = *rig.block;
    const uint32_t now = nowMillis();
    const int sixteenth = 12;
    // The first claim in a fresh block takes slot 0, which is why the record for track 11 is
    // written there below.
    meterFor (block, 11, now);
    const int soft = meterFor (block, 20, now);
    const int guide = meterFor (block, 16, now);        // the melody guide
    const int stale = meterFor (block, 30, now - 5000); // stopped sending
    writeBandRecord (block.slots[(size_t) 0], sixteenth, bandValues (flat (1e-2)));
    writeBandRecord (block.slots[(size_t) soft], sixteenth, bandValues (flat (1e-7)));
    writeBandRecord (block.slots[(size_t) guide], sixteenth, bandValues (flat (1e-2)));
    writeBandRecord (block.slots[(size_t) stale], sixteenth, bandValues (flat (1e-2)));
    // A second meter on track 11 adds up.
    const int twin = meterFor (block, 11, now);
    writeBandRecord (block.slots[(size_t) twin], sixteenth, bandValues (flat (1e-2)));

    const auto tracks = gatherMeterBandRecords (block, sixteenth, now);
    // Five meters wrote a record but two tracks remain: the guide and the stale meter are dropped,
    // and the two meters on track 11 become one entry of 1e-2 + 1e-2.
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].track, 11);
    EXPECT_NEAR (tracks[0].bands[5], 2e-2, 1e-8);
    EXPECT_EQ (tracks[1].track, 20);
    // Records belong to one sixteenth; asking for the next one must not return the old values.
    EXPECT_TRUE (gatherMeterBandRecords (block, sixteenth + 1, now).empty());

    auto& p = *rig.processor;
    analyseMaskingSixteenth (p.analysis, 3, mixOf (tracks), tracks, level, true);
    // Bars are stored from cell 0, so bar 3 is cell 2 and bar 512 is cell 511. Bar 600 lies beyond
    // the table and has no cell.
    analyseMaskingSixteenth (p.analysis, 512, mixOf (tracks), tracks, level, true);
    analyseMaskingSixteenth (p.analysis, 600, mixOf (tracks), tracks, level, true);
    const uint32_t before = readPieceCounter (block);
    p.publishPieceAnalysis();
    // One publication is one counter step, which tells the reader that new data is there.
    EXPECT_EQ (readPieceCounter (block), before + 1);
    EXPECT_EQ (readLowestPieceBar (block), 3);
    // Stored in half decibels, so 24 dB becomes 48.
    EXPECT_EQ (block.analysis.neededRise[20][2], 48); // +24 dB cannot free it
    // The masker is stored as track plus one: track 11 is 12 in the block, and readPieceBarEntry
    // gives 11 again.
    EXPECT_EQ (block.analysis.masker[20][2], 12);
    // A percentage: the one sixteenth seen in bar 3 was masked, hence 100.
    EXPECT_EQ (block.analysis.maskedShare[20][2], 100);
    EXPECT_EQ (block.analysis.maskedShare[11][2], 0);
    EXPECT_EQ (block.analysis.maskedShare[20][511], 100); // bar 512 is the last cell
    EXPECT_EQ (block.analysis.maskedShare[20][3], 255);   // no data
    const auto entry = readPieceBarEntry (block, 20, 2);
    EXPECT_TRUE (entry.present);
    EXPECT_EQ (entry.masker, 11);
    EXPECT_EQ (readMudExcessDb (block), 0.0f);

    // The restart publishes at once, so the main program sees the emptied table without waiting
    // for new music.
    p.restartPieceAnalysis();
    EXPECT_EQ (readPieceCounter (block), before + 2);
    EXPECT_EQ (block.analysis.maskedShare[20][2], 255);
    EXPECT_EQ (readLowestPieceBar (block), -1);
}

TEST (RediviviPieceTest, AJumpBackDoesNotHoldTheReaderBack)
{
    RediviviRig rig;
    auto& p = *rig.processor;
    p.setPieceAnalysisOn (true);
    calibrationsignal::Spec spec;
    spec.slotLufs = { -20.0 };
    const auto signal = calibrationsignal::render (spec);
    FixedTempoPlayHead head (48000.0, 120.0);
    const auto play = [&] (double untilBeat) { playUntil (p, head, signal, untilBeat); };
    play (8.0);
    // Runs one step of the analysis by hand, so the read position can be compared with the write
    // position at a known moment.
    p.analysePieceStep();
    // Eight beats hold 32 sixteenths, and the last may still be open when play stops, so at least
    // 31 are written.
    EXPECT_GE (p.ringWrites(), 31);
    EXPECT_LT (p.ringReads(), p.ringWrites()); // the last beat waits for the meters
    // The wait is bounded: a beat is four sixteenths, and one more is allowed for the boundary.
    EXPECT_GE (p.ringReads(), p.ringWrites() - 5);

    const int writtenBeforeJump = p.ringWrites();
    head.setBeat (0.0); // the DAW cycles back
    // 0.3 beats finish the first new sixteenth, which ends at 0.25, and leave the second open.
    play (0.3);
    p.analysePieceStep();
    // What was summed before the jump is read at once; only the first new
    // sixteenth waits for its beat to pass.
    EXPECT_EQ (p.ringWrites(), writtenBeforeJump + 2);
    EXPECT_EQ (p.ringReads(), writtenBeforeJump + 1);
}
