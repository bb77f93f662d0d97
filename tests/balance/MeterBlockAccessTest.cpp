/*
 * Writes raw values into a fresh meter block and checks what the reader functions make of them.
 * Unusable values must come back as a default or as the nearest limit, depending on the field. The
 * writers are tested by reading back what they stored and by watching the counters that announce a
 * new publication. Band records form a ring, which is tested for overwriting and against a writer
 * on another thread. At the end the block is filled with random words and the readers' results are
 * checked for range.
 */
#include "balance/libbase/MeterBlockAccess.h"

#include "BlockInvariants.h"
#include "FreshBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

using cantabel::test::freshBlock;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

// Track numbers run from 0 to 134, so 135 is the first to read as -1, the value for no track. A
// calibration state outside its range reads as 0. Levels that are not finite get a default that
// differs by field: -1000 for the calibration, -200 for the loudness and 0 for the gain.
TEST (MeterBlockAccess, SlotReadingsOutsideTheirRangesReadAsNone)
{
    struct Case
    {
        const char* what;
        std::function<void (MeterSlot&)> write;
        std::function<bool (const MeterSlotReading&)> expected;
    };
    const Case cases[] = {
        { "track 140", [] (MeterSlot& s) { s.track = 140; }, [] (const auto& r) { return r.track == -1; } },
        { "track 135", [] (MeterSlot& s) { s.track = 135; }, [] (const auto& r) { return r.track == -1; } },
        { "track -7", [] (MeterSlot& s) { s.track = -7; }, [] (const auto& r) { return r.track == -1; } },
        { "track 134", [] (MeterSlot& s) { s.track = 134; }, [] (const auto& r) { return r.track == 134; } },
        { "identified 9999", [] (MeterSlot& s) { s.identifiedTrack = 9999; },
          [] (const auto& r) { return r.identifiedTrack == -1; } },
        { "state 99", [] (MeterSlot& s) { s.calibrationState = 99; },
          [] (const auto& r) { return r.calibrationState == 0; } },
        { "state -1", [] (MeterSlot& s) { s.calibrationState = -1; },
          [] (const auto& r) { return r.calibrationState == 0; } },
        { "state 5", [] (MeterSlot& s) { s.calibrationState = 5; },
          [] (const auto& r) { return r.calibrationState == 5; } },
        { "calibration NaN", [] (MeterSlot& s) { s.calibrationLufs = notANumber; },
          [] (const auto& r) { return r.calibrationLufs == -1000.0f; } },
        { "loudness inf", [] (MeterSlot& s) { s.loudnessLufs = inf; },
          [] (const auto& r) { return r.loudnessLufs == -200.0f; } },
        { "gain -inf", [] (MeterSlot& s) { s.gainDb = -inf; }, [] (const auto& r) { return r.gainDb == 0.0f; } },
        { "spectrum NaN band",
          [] (MeterSlot& s)
          {
              // The band values count only while this flag is set. Band 3 then reads as the -200
              // floor because it is NaN, band 4 because -900 lies below the floor, and band 5
              // keeps its -30.
              s.spectrumValid = 1;
              s.spectrumDb[3] = notANumber;
              s.spectrumDb[4] = -900.0f;
              s.spectrumDb[5] = -30.0f;
          },
          [] (const auto& r) {
              return r.spectrumValid && r.spectrumDb[3] == -200.0f && r.spectrumDb[4] == -200.0f &&
                     r.spectrumDb[5] == -30.0f;
          } },
        { "spectrum not valid", [] (MeterSlot& s) { s.spectrumDb[0] = -12.0f; },
          [] (const auto& r) { return !r.spectrumValid && r.spectrumDb[0] == 0.0f; } },
        { "attack NaN",
          [] (MeterSlot& s)
          {
              // The flag alone is not enough: with NaN as the time, the reading reports no attack
              // instead of putting in a default time.
              s.attackValid = 1;
              s.attackMs = notANumber;
          },
          [] (const auto& r) { return !r.attackValid; } },
        { "attack below zero",
          [] (MeterSlot& s)
          {
              // A finite time below zero also drops the attack, it is not raised to 0.
              s.attackValid = 1;
              s.attackMs = -3.0f;
          },
          [] (const auto& r) { return !r.attackValid; } },
        { "attack 55 ms",
          [] (MeterSlot& s)
          {
              s.attackValid = 1;
              s.attackMs = 55.0f;
          },
          [] (const auto& r) { return r.attackValid && r.attackMs == 55.0f; } },
        { "room NaN", [] (MeterSlot& s) { s.roomPreDelayMs = notANumber; },
          [] (const auto& r) { return r.roomPreDelayMs == 0.0f; } },
    };
    for (const auto& c : cases)
    {
        // A new block for each case keeps the values of one case from reaching the next.
        auto block = freshBlock();
        c.write (block->slots[0]);
        EXPECT_TRUE (c.expected (readMeterSlot (block->slots[0]))) << c.what;
    }
}

// Finite values go to the nearest limit: 24 dB either way for the gain, 6 dB for body and
// brilliance, and -3 to 0 dB for mud, which can only be cut. A value that is not finite becomes 0,
// not a limit, so -inf for the brilliance gives 0 and not -6.
TEST (MeterBlockAccess, CorrectionsAreClampedAsTheMetersApplyThem)
{
    struct Case
    {
        float written;
        float MeterSlot::*field;
        // Exactly one of the two member pointers is set in a case: this one for a value of the
        // correction itself, eqField for a value of its eq. The other is null, and the loop picks
        // by that.
        double MeterCorrection::*gain;
        double TrackEq::*eqField;
        double expected;
    };
    const Case cases[] = {
        { notANumber, &MeterSlot::gainCorrectionDb, &MeterCorrection::gainDb, nullptr, 0.0 },
        { 100.0f, &MeterSlot::gainCorrectionDb, &MeterCorrection::gainDb, nullptr, 24.0 },
        { -30.0f, &MeterSlot::gainCorrectionDb, &MeterCorrection::gainDb, nullptr, -24.0 },
        { -5.0f, &MeterSlot::eqHighPassHz, nullptr, &TrackEq::highPassHz, 0.0 },
        { 5000.0f, &MeterSlot::eqHighPassHz, nullptr, &TrackEq::highPassHz, 2000.0 },
        { notANumber, &MeterSlot::eqBodyHz, nullptr, &TrackEq::bodyHz, 0.0 },
        { 9000.0f, &MeterSlot::eqBodyHz, nullptr, &TrackEq::bodyHz, 9000.0 }, // no clamp of its own
        { 9.0f, &MeterSlot::eqBodyDb, nullptr, &TrackEq::bodyDb, 6.0 },
        { -inf, &MeterSlot::eqBrillianceDb, nullptr, &TrackEq::brillianceDb, 0.0 },
        { -8.0f, &MeterSlot::eqBrillianceDb, nullptr, &TrackEq::brillianceDb, -6.0 },
        { 2.0f, &MeterSlot::eqMudDb, nullptr, &TrackEq::mudDb, 0.0 },
        { -10.0f, &MeterSlot::eqMudDb, nullptr, &TrackEq::mudDb, -3.0 },
        { 3000.0f, &MeterSlot::eqMudHz, nullptr, &TrackEq::mudHz, 2000.0 },
    };
    for (const auto& c : cases)
    {
        auto block = freshBlock();
        block->slots[1].*c.field = c.written;
        const auto read = readMeterCorrection (block->slots[1]);
        const double got = c.gain != nullptr ? read.*c.gain : read.eq.*c.eqField;
        // An exact comparison works because the expected results are whole numbers that float and
        // double both hold without rounding.
        EXPECT_EQ (got, c.expected) << c.written;
    }
}

TEST (MeterBlockAccess, CorrectionCounterMovesOnlyAfterTheValues)
{
    auto block = freshBlock();
    auto& slot = block->slots[2];
    MeterCorrection c;
    // These values are inside their limits and exact in float, so neither clamping nor rounding
    // can change them on the way through the slot.
    c.gainDb = -3.5;
    c.eq.highPassHz = 80.0;
    c.eq.bodyHz = 400.0;
    c.eq.bodyDb = -1.5;
    c.eq.brillianceHz = 6000.0;
    c.eq.brillianceDb = 2.0;
    c.eq.mudHz = 300.0;
    c.eq.mudDb = -2.0;
    c.eq.gainCompensationDb = 1.25; // not sent
    c.eqOn = true;

    // The test compares with the count from before the write, so it does not depend on where the
    // counter of a fresh slot starts.
    const uint32_t before = readCorrectionCounter (slot);
    writeMeterCorrection (slot, c);
    EXPECT_EQ (readCorrectionCounter (slot), before + 1);
    auto expected = c;
    // The slot has no field for the compensation, so the 1.25 is lost and the reader returns 0.
    // The other fields must compare equal.
    expected.eq.gainCompensationDb = 0.0;
    EXPECT_EQ (readMeterCorrection (slot), expected);
}

TEST (MeterBlockAccess, HeaderFieldsAreMaskedAndClamped)
{
    auto block = freshBlock();
    auto& h = block->header;
    EXPECT_EQ (readPublishedLayout (*block).partMask, allMeterPartsMask) << "a mask of 0 is all parts";

    // Every bit is set except the lowest two, which are the ones that carry the two layout flags,
    // so both must read as false.
    h.layoutFlags = (int32_t) 0xFFFFFFFCu;
    h.partMaskLow = 0;
    // Bit n of the high word is part 32 + n, so part 44 is bit 12 and the bits from 13 up are
    // dropped. Nothing is left of this mask, and an empty mask again means all parts.
    h.partMaskHigh = 0xFFFFE000u; // only bits past part 44
    auto layout = readPublishedLayout (*block);
    EXPECT_FALSE (layout.longShortSplit);
    EXPECT_FALSE (layout.layerTracks);
    EXPECT_EQ (layout.partMask, allMeterPartsMask);

    h.layoutFlags = 3;
    h.partMaskLow = 0x5;
    h.partMaskHigh = 0xFFFFFFFFu;
    layout = readPublishedLayout (*block);
    EXPECT_TRUE (layout.longShortSplit && layout.layerTracks);
    // Of the 32 high bits the lowest 13 remain, 0x1FFF, for parts 32 to 44. The low word passes
    // unchanged and selects parts 0 and 2.
    EXPECT_EQ (layout.partMask, (uint64_t (0x1FFF) << 32) | 0x5);

    // Integers go to the nearest limit: 7 becomes 2, -4 becomes 0 and 99 becomes 3. NaN has no
    // nearest limit and becomes 0, and the switch counts as on although it holds 5 instead of 1.
    h.tipoSala = 7;
    h.cantidadSala = notANumber;
    h.perfilLibreria = -4;
    h.styleRoomClass = 99;
    h.escenarioColocar = 5;
    auto stage = readStageSettings (*block);
    EXPECT_EQ (stage.tipoSala, 2);
    EXPECT_EQ (stage.cantidadSala, 0.0f);
    EXPECT_EQ (stage.perfilLibreria, 0);
    EXPECT_EQ (stage.styleRoomClass, 3);
    EXPECT_TRUE (stage.escenarioColocar);
    h.cantidadSala = 3.0f;
    EXPECT_EQ (readStageSettings (*block).cantidadSala, 1.0f);

    // Trims are limited to 12 dB either way, so 40 becomes 12 and -13 becomes -12. NaN and -inf
    // become 0, which leaves the family unchanged.
    h.familyTrimsDb = { notANumber, 40.0f, -inf, -2.5f, -13.0f };
    const FamilyTrims expected{ 0.0, 12.0, 0.0, -2.5, -12.0 };
    EXPECT_EQ (readFamilyTrims (*block), expected);
}

TEST (MeterBlockAccess, PublishersWriteTheirCounterLast)
{
    auto block = freshBlock();
    StageSettings settings;
    settings.escenarioColocar = true;
    settings.tipoSala = 1;
    settings.cantidadSala = 0.25f;
    settings.perfilLibreria = 2;
    settings.styleRoomClass = 3;
    const FamilyTrims trims{ 1.0, -2.0, 0.5, 0.0, 3.0 };
    writeStageSettings (*block, settings, trims);
    // The same settings again still raise the counter to 2. The layout below behaves differently:
    // its writer compares first and returns false when there is nothing new.
    writeStageSettings (*block, settings, trims);
    EXPECT_EQ (readStageSettingsCounter (*block), 2u) << "every publication counts";
    const auto read = readStageSettings (*block);
    EXPECT_TRUE (read.escenarioColocar && !read.escenarioSala);
    EXPECT_EQ (read.tipoSala, 1);
    EXPECT_EQ (read.cantidadSala, 0.25f);
    EXPECT_EQ (read.perfilLibreria, 2);
    EXPECT_EQ (read.styleRoomClass, 3);
    EXPECT_EQ (readFamilyTrims (*block), trims);

    PublishedLayout layout;
    layout.longShortSplit = true;
    // Parts 44 and 0. The 64-bit mask is stored as two words, so part 44 ends up as bit 12 of the
    // high word, since 44 - 32 = 12.
    layout.partMask = (uint64_t (1) << 44) | 1;
    EXPECT_TRUE (writePublishedLayout (*block, layout));
    EXPECT_FALSE (writePublishedLayout (*block, layout)) << "an unchanged layout is not rewritten";
    EXPECT_EQ (block->header.layoutFlags, 1);
    EXPECT_EQ (block->header.partMaskLow, 1u);
    EXPECT_EQ (block->header.partMaskHigh, 1u << 12);
}

TEST (MeterBlockAccess, AnalysisValuesOutsideTheirRangesReadAsNone)
{
    auto block = freshBlock();
    auto& a = block->analysis;
    // For track 4 the flag says valid but the value is NaN, and the value decides.
    a.trackLufsValid[4] = 1;
    a.trackLufs[4] = notANumber;
    a.trackLufsValid[5] = 1;
    a.trackLufs[5] = -23.0f;
    // The three values of a track are judged separately: the loudness of -23 stands, while -600
    // phons is out of range and the infinite gain is dropped in spite of its flag.
    a.trackPhons[5] = -600.0f;
    a.gainAtMeasurementValid[5] = 1;
    a.gainAtMeasurementDb[5] = inf;
    // No flag is written for the phons; a value within range is enough to make them valid.
    a.trackPhons[6] = 71.0f;

    EXPECT_FALSE (readTrackMixMeasurement (*block, 4).lufsValid);
    const auto m5 = readTrackMixMeasurement (*block, 5);
    EXPECT_TRUE (m5.lufsValid);
    EXPECT_EQ (m5.lufs, -23.0f);
    EXPECT_FALSE (m5.phonsValid);
    EXPECT_FALSE (m5.gainValid);
    EXPECT_TRUE (readTrackMixMeasurement (*block, 6).phonsValid);
    EXPECT_FALSE (readTrackMixMeasurement (*block, 135).lufsValid);
    EXPECT_FALSE (readTrackMixMeasurement (*block, -1).lufsValid);

    struct BarCase
    {
        // The bytes as stored: the share in percent, the rise in half decibels and the masker as
        // track number plus one, with 0 for no single track. So 40, 7, 0 reads as 0.4, 3.5 dB and
        // -1, and masker 135 is track 134. A rise of 255 would be 127.5 dB but reads as 127.
        uint8_t share, rise, masker;
        bool present;
        float expectedShare, expectedRise;
        int expectedMasker;
    };
    const BarCase bars[] = {
        { 255, 10, 3, false, 0, 0, -1 },    // no data
        { 150, 10, 3, false, 0, 0, -1 },    // not a share
        { 40, 7, 0, true, 0.4f, 3.5f, -1 }, // the rest of the mix
        { 100, 255, 1, true, 1.0f, 127.0f, 0 }, { 0, 0, 135, true, 0.0f, 0.0f, 134 },
        { 50, 2, 136, true, 0.5f, 1.0f, -1 }, // masker 135 is no track
        { 50, 2, 254, true, 0.5f, 1.0f, -1 },
    };
    for (const auto& c : bars)
    {
        a.maskedShare[7][300] = c.share;
        a.neededRise[7][300] = c.rise;
        a.masker[7][300] = c.masker;
        const auto e = readPieceBarEntry (*block, 7, 300);
        EXPECT_EQ (e.present, c.present) << int (c.share);
        // For an absent entry the other fields are not checked, so callers should look at present
        // first.
        if (!e.present)
            continue;
        // A percentage such as 0.4 is not exact in float and needs the tolerance; halves of a
        // decibel are exact.
        EXPECT_FLOAT_EQ (e.maskedShare, c.expectedShare);
        EXPECT_EQ (e.neededRiseDb, c.expectedRise);
        EXPECT_EQ (e.masker, c.expectedMasker) << int (c.masker);
    }
    // Bars run from 0 to 511 and tracks from 0 to 134, and an index outside either range reads as
    // no data.
    EXPECT_FALSE (readPieceBarEntry (*block, 7, 512).present);
    EXPECT_FALSE (readPieceBarEntry (*block, 7, -1).present);
    EXPECT_FALSE (readPieceBarEntry (*block, 135, 0).present);

    // A stored 0 means that no bar is known, so valid bars start at 1 and include maxPieceBar. A
    // larger number reads as -1 and is not clamped, since a clamped one would look like a real
    // bar.
    for (auto [raw, expected] :
         { std::pair{ 0, -1 }, { -1, -1 }, { 5, 5 }, { 0x7fffffff, -1 }, { maxPieceBar, maxPieceBar } })
    {
        a.lowestPieceBar = raw;
        EXPECT_EQ (readLowestPieceBar (*block), expected) << raw;
    }

    a.mudExcessDb = notANumber;
    EXPECT_EQ (readMudExcessDb (*block), 0.0f);
    // Track 1 asks for too deep a cut and gets the limit of -3 dB. The next three have no usable
    // cut: a NaN frequency, a boost instead of a cut, and a frequency of 0. They read as frequency
    // 0, as does track 135, which does not exist.
    a.mudCutHz[1] = 300.0f;
    a.mudCutDb[1] = -10.0f;
    a.mudCutHz[2] = notANumber;
    a.mudCutDb[2] = -2.0f;
    a.mudCutHz[3] = 250.0f;
    a.mudCutDb[3] = 2.0f;
    a.mudCutHz[4] = 0.0f;
    a.mudCutDb[4] = -2.0f;
    EXPECT_EQ (readMudCut (*block, 1).gainDb, -3.0f);
    EXPECT_EQ (readMudCut (*block, 1).frequencyHz, 300.0f);
    for (int t : { 2, 3, 4, 135 })
        EXPECT_EQ (readMudCut (*block, t).frequencyHz, 0.0f) << t;
}

// The ring has 64 records and a sixteenth goes to the record at its number modulo 64. After 70
// writes, 64 to 69 have replaced 0 to 5, so record 3 holds 67 and a request for 3 must fail.
TEST (MeterBlockAccess, BandRecordsAreFoundByTheirSixteenth)
{
    auto block = freshBlock();
    auto& slot = block->slots[0];
    for (int32_t sixteenth = 0; sixteenth < 70; ++sixteenth)
    {
        BandValues values{};
        values.fill ((float) sixteenth);
        writeBandRecord (slot, sixteenth, values);
    }
    // The counter counts writes and does not wrap with the ring.
    EXPECT_EQ (slot.bandRecordCounter, 70u);

    BandValues read{};
    EXPECT_FALSE (readBandRecord (slot, 3, read)) << "overwritten by sixteenth 67";
    ASSERT_TRUE (readBandRecord (slot, 67, read));
    EXPECT_EQ (read[27], 67.0f);

    // The value -1 marks a record in the middle of a write, so asking for -1 must fail even though
    // it equals the stored number.
    slot.bandRecords[10].sixteenth = -1; // being rewritten
    EXPECT_FALSE (readBandRecord (slot, -1, read));

    // A mean square cannot be negative, so -1 reads as 0 just like NaN. The record itself stays
    // readable and its other bands keep their values.
    slot.bandRecords[20].bandMeanSquares[0] = notANumber;
    slot.bandRecords[20].bandMeanSquares[1] = -1.0f;
    ASSERT_TRUE (readBandRecord (slot, 20, read));
    EXPECT_EQ (read[0], 0.0f);
    EXPECT_EQ (read[1], 0.0f);
    EXPECT_EQ (read[2], 20.0f);
}

// A reader racing the writer must never keep a record mixed from two writes.
TEST (MeterBlockAccess, BandRecordCopiesAreNeverTorn)
{
    auto block = freshBlock();
    auto& slot = block->slots[0];
    // Relaxed order is enough for this number, because it only suggests which record to ask for.
    // Whether the copy can be kept is decided by readBandRecord.
    std::atomic<int32_t> written{ -1 };
    std::atomic<bool> stop{ false };
    std::thread writer (
        [&]
        {
            for (int32_t sixteenth = 0; !stop.load (std::memory_order_relaxed); ++sixteenth)
            {
                BandValues values{};
                // Each band holds the record's own number, so one band from another write shows
                // up. Numbers below 100000 are exact in float.
                values.fill ((float) (sixteenth % 100000));
                writeBandRecord (slot, sixteenth % 100000, values);
                written.store (sixteenth % 100000, std::memory_order_relaxed);
            }
        });
    int kept = 0;
    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        // Being 60 behind in a ring of 64 leaves only a few writes until the wanted record is
        // overwritten, so reads and writes collide often. The maximum keeps the number from going
        // negative at the start.
        const int32_t wanted = std::max (0, written.load (std::memory_order_relaxed) - 60);
        BandValues values{};
        // A refusal is a correct answer here, since the record may be gone or half written.
        if (!readBandRecord (slot, wanted, values))
            continue;
        ++kept;
        for (float v : values)
            torn += v != (float) wanted ? 1 : 0;
    }
    // The writer loops until it sees this flag, so it must be set before the join.
    stop.store (true);
    writer.join();
    // Without a single kept record, the count of 0 torn values would prove nothing.
    EXPECT_GT (kept, 0);
    EXPECT_EQ (torn, 0);
}

TEST (MeterBlockAccess, RandomBlockContentStaysSafeToUse)
{
    auto block = freshBlock();
    // Filling by 32-bit words gives floats, integers, flags and packed bytes arbitrary bit
    // patterns, NaN and huge numbers included.
    auto* words = reinterpret_cast<uint32_t*> (block.get());
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    std::mt19937 engine (20240611u);
    for (int round = 0; round < 3; ++round)
    {
        for (std::size_t w = 0; w < sharedMeterBlockSize / 4; ++w)
            words[w] = (uint32_t) engine();
        cantabel::test::expectReadersStayInRange (*block);
    }
}
