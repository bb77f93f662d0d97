/*
 * Checks when notes sound and how loud they are: swing, the spread of chords, the average lead or
 * lag of a part, velocity limits and the gap before a repeated pitch. Swing, chord spread and
 * repeated pitches are tested by running their stage alone, where the result is exact. Lead, lag
 * and velocity are read from a full render and vary from note to note, so those tests use averages
 * or ranges. At 120 bpm a millisecond is 0.96 ticks.
 */
#include "orchestration/performance/PerformanceFixtures.h"
#include "orchestration/performance/PerformanceStages.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantabel::test;

namespace
{
// The notes follow each other without a gap, and the pitch changes each time, so no note repeats
// the one before it.
NoteList eighths (int from, int count, int part = 36)
{
    NoteList notes;
    for (int i = 0; i < count; ++i)
        notes.push_back (notePlayed (60 + i % 5, from + i * 240, 240, 80, part));
    return notes;
}
} // namespace

TEST (NoteTiming, SwingMovesOffBeatEighths)
{
    struct Case
    {
        const char* what;
        Style style;
        int tempo;
        int denominator;
        NoteList notes;
        std::vector<std::pair<int, int>> startAndLength; // of the notes after swing
    };
    // An off-beat at 240 moves to two thirds of the beat, 320, or to 0.6 of it, 288. Its end
    // stays, so 240 ticks shrink to 160 or 192, and the note before is stretched to meet it.
    // Within a run the move is just 40, from 720 to 760. The last blues case has no note before
    // it: 1200 goes to 960 + 288 = 1248, and the end at 1300 leaves 52.
    const Case cases[] = {
        { "a lone off-beat at 120 bpm moves to 320; the note before reaches it",
          17,
          120,
          4,
          { notePlayed (60, 0, 240, 80, 36), notePlayed (62, 240, 240, 80, 36), notePlayed (64, 960, 480, 80, 36) },
          { { 0, 320 }, { 320, 160 }, { 960, 480 } } },
        { "inside a run of eighths by 40 only",
          17,
          120,
          4,
          eighths (0, 8),
          // The first and last off-beats lack a neighbour on one side and swing fully.
          { { 0, 320 },
            { 320, 160 },
            { 480, 280 },
            { 760, 200 },
            { 960, 280 },
            { 1240, 200 },
            { 1440, 320 },
            { 1760, 160 } } },
        { "0.6 at 220 bpm in the blues",
          18,
          220,
          4,
          { notePlayed (60, 0, 240, 80, 36), notePlayed (62, 240, 240, 80, 36) },
          { { 0, 288 }, { 288, 192 } } },
        { "0.6 also beyond 220 bpm; the note keeps its end",
          18,
          240,
          4,
          { notePlayed (62, 1200, 100, 80, 36) },
          { { 1248, 52 } } },
        { "none in 6/8",
          17,
          120,
          8,
          { notePlayed (60, 0, 240, 80, 36), notePlayed (62, 240, 240, 80, 36) },
          { { 0, 240 }, { 240, 240 } } },
        { "on-beat eighths stay", 17, 120, 4, { notePlayed (60, 480, 240, 80, 36) }, { { 480, 240 } } },
    };
    for (const auto& c : cases)
    {
        auto plan = steadyPlan ({ { 4, 1 } });
        // The context is built directly because style and metre vary as well as the tempo; a
        // denominator of 8 comes with six beats to the bar.
        const auto context =
            buildPerformanceContext (c.style, plan, 480, c.denominator == 8 ? 6 : 4, c.tempo, c.denominator);
        auto notes = c.notes;
        applySwing (notes, context);
        std::vector<std::pair<int, int>> got;
        for (const auto& n : notes)
            got.emplace_back (n.start, n.length);
        EXPECT_EQ (got, c.startAndLength) << c.what;
    }
}

TEST (NoteTiming, WindChordsSpreadOverEightToTwentyMilliseconds)
{
    NoteList chords;
    for (int k = 0; k < 12; ++k)
        for (int pitch : { 60, 64, 67 })
            chords.push_back (notePlayed (pitch, k * 1920, 960, 80, 1));
    auto oboes = chords;
    auto part = preparePart (oboes, 1, 0, 480);
    computeOnsetOffsets (part);
    std::set<std::vector<int>> orders;
    for (int k = 0; k < 12; ++k)
    {
        // The offsets run parallel to the notes, three to a chord, so chord k starts at index 3 *
        // k.
        const std::vector<int> offsets (part.onsetOffsetMs.begin() + 3 * k, part.onsetOffsetMs.begin() + 3 * k + 3);
        // Which note comes first differs from chord to chord, so the limits are checked on a
        // sorted copy while the set receives the offsets in note order. One note is on time, one
        // is latest and the third lies halfway: a spread of 15 ms allows 7 or 8.
        auto sorted = offsets;
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (sorted[0], 0);
        EXPECT_GE (sorted[2], 8);
        EXPECT_LE (sorted[2], 20);
        EXPECT_NEAR (sorted[1], sorted[2] / 2.0, 0.5);
        orders.insert (offsets);
    }
    EXPECT_GT (orders.size(), 3u) << "the order of the notes is drawn";

    auto strings = chords;
    for (auto& n : strings)
        n.part = 12;
    auto violins = preparePart (strings, 12, 0, 480);
    computeOnsetOffsets (violins);
    // String chords are not spread: all 36 offsets must be exactly zero.
    EXPECT_EQ (violins.onsetOffsetMs, std::vector<int32_t> (strings.size(), 0));
}

TEST (NoteTiming, PartsSitBehindOrAheadOfTheBeatOnAverage)
{
    struct Case
    {
        const char* what;
        int part;
        int pitch;
        int length;
        int spacing;
        double meanMs;
    };
    // Negative means early. The timpani value is worked out from left to right: 8 * 7 is 56, the
    // remainder by 11 is 1, and 5 more makes 6 ms.
    const Case cases[] = {
        { "long contrabass notes are 8 ms late", 15, 40, 960, 1440, 8.0 },
        { "short contrabass notes carry no bias", 15, 40, 240, 240, 0.0 },
        { "first violins lead by 6 ms", 11, 67, 960, 1440, -6.0 },
        { "the tuba leads by 12 ms less its late entries", 7, 36, 960, 1440, -8.0 },
        { "a low harp note is 8 ms late", 9, 30, 480, 960, 8.0 },
        { "low piano notes 6 ms", 10, 50, 480, 960, 6.0 },
        { "a timpani part its fixed delay", 8, 45, 240, 960, 8 * 7 % 11 + 5.0 },
    };
    const auto plan = steadyPlan ({ { 200, 1 } });
    for (const auto& c : cases)
    {
        NoteList notes;
        // Three hundred notes let the random part of the timing average out to within the
        // tolerance of 1 ms. Starting at bar 1 leaves room for early notes, which could not move
        // before tick 0.
        for (int i = 0; i < 300; ++i)
            notes.push_back (notePlayed (c.pitch, 1920 + i * c.spacing, c.length, 80, c.part));
        const auto out = render (partsWith (notes), plan, 120);
        double sum = 0.0;
        // Notes are paired by index, which works because one part plays alone and its notes lie at
        // least 240 ticks apart.
        for (size_t i = 0; i < notes.size(); ++i)
            sum += out.parts[(size_t) c.part][i].start - notes[i].start;
        // 0.96 ticks a millisecond at 120 bpm and 480 ticks a quarter.
        EXPECT_NEAR (sum / notes.size() / 0.96, c.meanMs, 1.0) << c.what;
    }
}

TEST (NoteTiming, VelocitiesFollowTheMarkingsAndStayInRange)
{
    // One section of 4 bars: the arc peaks at 60 % (tick 4608) without a guide.
    const auto pp = steadyPlan ({ { 4, 1 } }, 1);
    const auto out = render (partsWith ({ notePlayed (64, 4608, 480, 100, 12) }), pp, 120);
    const int v = out.parts[12][0].velocity;
    // With a random factor of 0.94 to 1.06, the arc's peak of 1.06 and 0.42 for the marking, a
    // velocity of 100 ends between 42 and 47.
    EXPECT_GE (v, (int) std::lround (94 * 1.06 * 0.42));
    EXPECT_LE (v, (int) std::lround (106 * 1.06 * 0.42));

    struct Case
    {
        int dynamics;
        int velocity;
        int part;
    };
    // The cases pair the softest written notes with quiet markings and the loudest with strong
    // ones, so the product would leave the range without a limit: velocity 1 at 0.42 would round
    // to 0.
    for (const auto& c : { Case{ 1, 1, 12 }, Case{ 1, 20, 0 }, Case{ 6, 127, 11 }, Case{ 6, 125, 24 },
                           Case{ 0, 127, 5 }, Case{ 1, 1, 9 }, Case{ 6, 127, 9 } })
    {
        NoteList notes;
        for (int i = 0; i < 64; ++i)
            notes.push_back (notePlayed (48 + i % 24, i * 240, 240, c.velocity, c.part));
        const auto loud = render (partsWith (notes), steadyPlan ({ { 4, 2 }, { 4, 2 } }, c.dynamics), 120);
        // The harp has a narrower range, 30 to 115, than the 16 to 127 checked for the other
        // parts.
        const bool harp = c.part == 9;
        for (const auto& n : loud.parts[(size_t) c.part])
        {
            EXPECT_GE (n.velocity, harp ? 30 : 16) << c.part;
            EXPECT_LE (n.velocity, harp ? 115 : 127) << c.part;
        }
    }
}

TEST (NoteTiming, TheGuideKeepsItsOnsetsAndHalfTheDynamics)
{
    NoteList guide;
    for (int i = 0; i < 16; ++i)
        guide.push_back (notePlayed (60 + i % 12, i * 480, 480, 100, 16));
    const auto out = render (partsWith (guide), steadyPlan ({ { 4, 1 } }, 1), 120);
    for (size_t i = 0; i < guide.size(); ++i)
    {
        EXPECT_EQ (out.parts[16][i].start, guide[i].start);
        EXPECT_EQ (out.parts[16][i].length, guide[i].length);
        // pp: (0.94 .. 1.06) x 0.42, half of it.
        EXPECT_GE (out.parts[16][i].velocity, 100 * ((0.94 * 0.42 - 1) * 0.5 + 1) - 0.5);
        // Half of the change means 1 + (factor - 1) / 2: a factor of 0.42 becomes 0.71. The two
        // bounds come to about 69.2 and 72.8, whereas the full marking would give roughly 42. The
        // 0.5 on each side allows for rounding.
        EXPECT_LE (out.parts[16][i].velocity, 100 * ((1.06 * 0.42 - 1) * 0.5 + 1) + 0.5);
    }
}

TEST (NoteTiming, RepeatedPitchesEndTwelveMillisecondsApart)
{
    const auto c = contextFor (steadyPlan ({ { 4, 1 } }), 120);
    struct Case
    {
        const char* what;
        NoteList notes;
        std::vector<int> lengths;
    };
    // 12 ms is 11.52 ticks, rounded to 12, so a note followed by its own pitch at 480 ends at 468.
    // With a gap of 10 that would give a negative length, so half the gap, 5, is kept. Notes on
    // the same tick have no gap to shorten into and stay whole.
    const Case cases[] = {
        { "960 over 480", { noteOf (60, 0, 960), noteOf (60, 480, 480) }, { 468, 480 } },
        { "at most half the gap", { noteOf (60, 0, 960), noteOf (60, 10, 480) }, { 5, 480 } },
        { "other pitches and the same tick stay",
          { noteOf (60, 0, 960), noteOf (62, 100, 480), noteOf (60, 0, 300) },
          { 960, 300, 480 } },
    };
    for (const auto& k : cases)
    {
        auto notes = k.notes;
        // The notes come back ordered by start, with equal starts in their given order. That is
        // why the last case expects 960, 300, 480 although the 300 was listed last.
        trimRepeatedPitches (notes, c);
        std::vector<int> lengths;
        for (const auto& n : notes)
            lengths.push_back (n.length);
        EXPECT_EQ (lengths, k.lengths) << k.what;
    }
}
