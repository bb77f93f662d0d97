/*
 * Checks the three steps that bring the melody forward. foregroundWindows marks, by part and bar,
 * who doubles the melody in list 16; foregroundCorrections turns masking measurements into
 * decibels for each track and bar; shapeExpressionForForeground applies such decibels to
 * expression events. withoutMelodyDoublings uses the same notion of doubling to strip the melody
 * and its doubles.
 */
#include "orchestration/score/ForegroundShaping.h"
#include "orchestration/score/ForegroundExpression.h"

#include <gtest/gtest.h>

namespace
{
// The length is the same for all notes, so the cases differ only in pitch, onset and part.
Note note (int pitch, int start, int part)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = 100;
    n.part = part;
    return n;
}

// Melody of five notes in bar 0 and four in bar 1 (bars of 1920 ticks).
std::vector<NoteList> piece()
{
    std::vector<NoteList> parts (45);
    for (int i = 0; i < 5; ++i)
        parts[16].push_back (note (60 + i, i * 300, 16));
    for (int i = 0; i < 4; ++i)
        parts[16].push_back (note (70 + i, 1920 + i * 400, 16));
    return parts;
}
} // namespace

TEST (ForegroundShaping, DoublingsNeedSixtyPercentOfTheBar)
{
    auto parts = piece();
    // Part 0 doubles three of five in bar 0 (one an octave down, one 60 ticks late).
    parts[0] = { note (60, 0, 0), note (49, 300, 0), note (62, 660, 0), note (90, 1000, 0) };
    // Part 1 doubles two of four in bar 1; one onset 61 ticks late does not count.
    parts[1] = { note (70, 1920, 1), note (71, 2320, 1), note (72, 2781, 1) };
    // An exact copy of the melody that still must get no mark: part 24 is left out of the doubling
    // whatever it plays.
    parts[24] = parts[16];

    const std::vector<int32_t> bars = { 0, 1920 };
    // Indexed by part, then bar. Part 0 matches 3 of 5 melody notes, exactly 60 %, and is marked.
    // Part 1 matches 2 of 4, as its third onset at 2781 is 61 ticks after 2720.
    const auto bits = foregroundWindows (parts, bars, 480);
    EXPECT_TRUE (bits[0][0]);
    EXPECT_FALSE (bits[0][1]);
    EXPECT_FALSE (bits[1][1]);
    EXPECT_FALSE (bits[24][0]);
    EXPECT_FALSE (bits[16][0]);

    // One doubled bar empties the whole part: part 0 also loses its note 90, which doubles
    // nothing.
    const auto without = withoutMelodyDoublings (parts, bars, 480);
    EXPECT_TRUE (without[16].empty());
    EXPECT_TRUE (without[0].empty());
    EXPECT_EQ (without[1], parts[1]);
    EXPECT_EQ (without[24], parts[24]);

    // No bar starts: everything comes back, the melody too.
    EXPECT_EQ (withoutMelodyDoublings (parts, {}, 480), parts);
    // With 16 lists there is no list 16 and so no melody. The result still has a row for each list
    // and a column for each bar.
    const std::vector<NoteList> few (16);
    EXPECT_EQ (foregroundWindows (few, bars, 480), ForegroundBits (16, std::vector<bool> (2, false)));
}

namespace
{
// Deficit and track come first because the share seldom varies. The measurement itself wants the
// share before the deficit.
ForegroundMeasurement masked (double deficit, int maskingTrack, double share = 0.8)
{
    return { true, share, deficit, maskingTrack };
}
} // namespace

TEST (ForegroundShaping, CorrectionsRaiseTheForegroundAndCutItsMasker)
{
    // Part 11 doubles the melody in bar 0, part 13 in bars 0 and 1.
    ForegroundBits bits (45, std::vector<bool> (2, false));
    bits[11][0] = true;
    bits[13][0] = bits[13][1] = true;

    struct Case
    {
        const char* what;
        ForegroundMeasurement bar0;
        double raise, cutOf12, cutOf13;
    };
    // The raise is capped at 4 dB, and what is still missing is cut from the masker, up to 4 dB
    // again: a deficit of 6 gives +4 and -2, and 10 gives +4 and -4 although 6 are left over.
    const Case cases[] = {
        { "6 dB short: raise the cap, cut the rest", masked (6.0, 12), 4.0, -2.0, 0.0 },
        { "10 dB short: the cut stops at the cap", masked (10.0, 12), 4.0, -4.0, 0.0 },
        { "3 dB short: raised in full, nothing to cut", masked (3.0, 12), 3.0, 0.0, 0.0 },
        { "a masker in the foreground is not cut", masked (6.0, 13), 4.0, 0.0, 0.0 },
        { "masked 40 % of the bar", masked (6.0, 12, 0.4), 0.0, 0.0, 0.0 },
        { "no deficit", masked (0.0, 12), 0.0, 0.0, 0.0 },
        { "not measured", { false, 0.9, 6.0, 12 }, 0.0, 0.0, 0.0 },
        { "a masking track that does not exist", masked (6.0, 135), 4.0, 0.0, 0.0 },
        { "a negative masking track", masked (6.0, -7), 4.0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        // 135 tracks are three runs of the 45 parts, so track 56 is 45 + 11 and belongs to part
        // 11. Index 135 is the first one out of range.
        std::vector<std::vector<ForegroundMeasurement>> m (135, std::vector<ForegroundMeasurement> (2));
        m[11][0] = c.bar0;
        const auto db = foregroundCorrections (bits, m, 4.0);
        ASSERT_EQ (db.size(), 135u) << c.what;
        EXPECT_DOUBLE_EQ (db[11][0], c.raise) << c.what;
        EXPECT_DOUBLE_EQ (db[12][0], c.cutOf12) << c.what;
        EXPECT_DOUBLE_EQ (db[13][0], c.cutOf13) << c.what;
        EXPECT_DOUBLE_EQ (db[11][1], 0.0) << c.what; // bar 1: not in the foreground
    }

    // The short-notes track of part 11 (track 56) is raised by its part's
    // bits; the deepest cut asked of a track wins; tracks keep their lengths.
    std::vector<std::vector<ForegroundMeasurement>> m (135);
    m[56] = { masked (5.0, 12) };
    // Track 56 lacks 5 dB and asks for a cut of 1, while track 13 lacks 9 and asks for 5, capped
    // to 4. Track 12 ends at -4, as requests are not added up.
    m[13] = { masked (9.0, 12), masked (1.0, 12) };
    m[12] = { ForegroundMeasurement{}, ForegroundMeasurement{}, ForegroundMeasurement{} };
    const auto db = foregroundCorrections (bits, m, 4.0);
    EXPECT_EQ (db[56], (std::vector<double>{ 4.0 }));
    EXPECT_EQ (db[13], (std::vector<double>{ 4.0, 1.0 }));
    EXPECT_EQ (db[12], (std::vector<double>{ -4.0, 0.0, 0.0 }));
    EXPECT_TRUE (db[0].empty());
    // A bar beyond the masker's list cannot be cut.
    m[12].clear();
    EXPECT_TRUE (foregroundCorrections (bits, m, 4.0)[12].empty());
}

TEST (ForegroundShaping, ExpressionFollowsTheBarsCorrection)
{
    const std::vector<int32_t> bars = { 0, 1920, 3840 };
    struct Case
    {
        const char* what;
        std::vector<double> db;
        ControllerEvent in;
        int value;
    };
    // The values fit a factor of 10^(dB/40): +4 dB turns 100 into 126, and -40 dB turns it into
    // 10. The glide covers the 240 ticks before a bar start, so tick 1800 is halfway from 1680 to
    // 1920 and takes 4 of the 8 dB.
    const Case cases[] = {
        { "+4 dB", { 4.0, 0.0, 0.0 }, { 100, 11, 100, 11 }, 126 },
        { "+8 dB is held at 127", { 8.0 }, { 100, 11, 100, 11 }, 127 },
        { "-40 dB", { -40.0 }, { 100, 11, 100, 11 }, 10 },
        { "never below 1", { -40.0 }, { 100, 11, 5, 11 }, 1 },
        { "other controllers stay", { 8.0 }, { 100, 1, 100, 11 }, 100 },
        { "a bar without a correction stays", { 4.0 }, { 2000, 11, 100, 11 }, 100 },
        { "halfway to the next bar's correction", { 0.0, 8.0 }, { 1800, 11, 100, 11 }, 126 },
        { "the glide starts half a beat before", { 0.0, 8.0 }, { 1680, 11, 100, 11 }, 100 },
        { "halfway back from a raise", { 8.0, 0.0 }, { 1800, 11, 100, 11 }, 126 },
        { "well before the first bar start", { 4.0 }, { -300, 11, 100, 11 }, 100 },
    };
    for (const auto& c : cases)
    {
        ControllerList events = { c.in };
        shapeExpressionForForeground (events, c.db, bars, 480);
        EXPECT_EQ (events[0].value, c.value) << c.what;
        EXPECT_EQ (events[0].tick, c.in.tick) << c.what;
    }

    // Nothing to do: no corrections, all zero, no bars.
    const ControllerList some = { { 0, 11, 100, 3 }, { 1900, 11, 90, 3 } };
    // Each pair takes away one thing the shaping needs, and the events must come back unchanged.
    for (const auto& [db, barStarts] : { std::pair{ std::vector<double>{}, bars },
                                         { std::vector<double>{ 0.0, 0.0 }, bars },
                                         { std::vector<double>{ 4.0 }, std::vector<int32_t>{} } })
    {
        auto events = some;
        shapeExpressionForForeground (events, db, barStarts, 480);
        EXPECT_EQ (events, some);
    }
}
