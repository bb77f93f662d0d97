/*
 * Compares melody scores with values worked out by hand, criterion by criterion, then checks the
 * weighted total and the contrast between two lines. Helpers turn pitch, start and length triples
 * into a NoteList and build the settings; no state is kept between tests. Times are ticks at 480
 * per quarter, so a 4/4 bar is 1920. A changed weight in the scoring has to be carried into
 * several expectations here.
 */
#include "form/MelodyScore.h"

#include <gtest/gtest.h>

namespace
{
struct N
{
    int pitch, start, length;
};

NoteList notesOf (const std::vector<N>& list)
{
    NoteList notes;
    for (const auto& n : list)
    {
        Note note;
        note.pitch = n.pitch;
        note.start = n.start;
        note.length = n.length;
        notes.push_back (note);
    }
    return notes;
}

BaseMelodySettings settingsFor (Style style = 4, int contour = -1)
{
    BaseMelodySettings s;
    s.style = style;
    s.contourMode = contour;
    return s;
}

// Four bars of 4/4: a motif in bar 1, a held bar 2, bar 3 with the motif's
// rhythm and contour (its pitches given), a whole-note tonic in bar 4.
NoteList fourBars (std::vector<int> thirdBar, int bars = 4)
{
    // thirdBar is read at 0 to 3 without a check, so it needs four pitches.
    std::vector<N> list = { { 60, 0, 480 },
                            { 62, 480, 480 },
                            { 64, 960, 480 },
                            { 62, 1440, 480 },
                            { 65, 1920, 960 },
                            { 67, 2880, 960 },
                            { thirdBar[0], 3840, 480 },
                            { thirdBar[1], 4320, 480 },
                            { thirdBar[2], 4800, 480 },
                            { thirdBar[3], 5280, 480 } };
    if (bars == 8)
    {
        // Bar 1 comes back shifted by 7680 ticks, which is bar 5, while bar 4 stays empty in the
        // long form.
        for (int i = 0; i < 4; ++i)
            list.push_back ({ list[(size_t) i].pitch, 5760 + 1920 + list[(size_t) i].start, 480 });
        list.push_back ({ 62, 9600, 1920 });
        list.push_back ({ 64, 11520, 1920 });
    }
    list.push_back ({ 60, (bars - 1) * 1920, 1920 });
    return notesOf (list);
}
} // namespace

TEST (MelodyScore, FewerThanFourNotesScoreNothing)
{
    EXPECT_EQ (scoreMelody (notesOf ({ { 60, 0, 480 }, { 64, 480, 480 }, { 67, 960, 480 } }), settingsFor(), 480),
               MelodyScore{});
    EXPECT_EQ (scoreMelody ({}, settingsFor(), 480), MelodyScore{});
}

TEST (MelodyScore, EveryCriterionOfAFourBarPhrase)
{
    // Worked by hand: 11 notes, intervals 2 2 -2 3 2 0 2 2 -2 -9.
    const auto s = scoreMelody (fourBars ({ 67, 69, 71, 69 }), settingsFor(), 480);
    EXPECT_DOUBLE_EQ (s.motif, 1.0);
    EXPECT_NEAR (s.shape, 0.6 * 0.76 + 0.4 * 0.7, 1e-12);
    EXPECT_NEAR (s.range, 1.0 - 3.0 / 18.0, 1e-12);
    EXPECT_NEAR (s.intervalVariety, 0.6, 1e-12);
    EXPECT_DOUBLE_EQ (s.monotony, 0.0);
    EXPECT_DOUBLE_EQ (s.ending, 0.75);
    EXPECT_NEAR (s.rhythmVariety, 0.6 * 0.75 + 0.4 * 0.5, 1e-12);
    // 0.24 motif + 0.13248 shape + 0.135 ending + 0.091 rhythm + 0.084 intervals + 0.05 range,
    // with no monotony to take off.
    EXPECT_NEAR (s.total, 0.73248, 1e-12);
}

TEST (MelodyScore, MotifRewardsAVariedReturn)
{
    struct Case
    {
        std::vector<int> thirdBar;
        int bars;
        Style style;
        double expected;
    };
    // Matching rhythm earns 0.6, and the share of directions kept earns up to 0.4 when the pitches
    // differ. With bar 5 restating bar 1 the result is 1 less 0.8 times the four-bar value: 1.0
    // turns into 0.2 and 0.6 into 0.52. Style 5 multiplies by 1.2, so 0.6 becomes 0.72.
    const Case cases[] = {
        { { 67, 69, 71, 69 }, 4, 4, 1.0 },             // same rhythm and contour, other pitches
        { { 60, 62, 64, 62 }, 4, 4, 0.6 },             // a literal repeat
        { { 67, 65, 64, 62 }, 4, 4, 0.6 + 0.4 / 3.0 }, // one of three directions kept
        { { 67, 69, 71, 69 }, 8, 4, 0.2 },             // bar 5 restates bar 1 after a varied bar 3
        { { 60, 62, 64, 62 }, 8, 4, 1.0 - 0.8 * 0.6 },
        { { 67, 69, 71, 69 }, 4, 0, 1.0 }, // the chorale bonus is clamped
        { { 60, 62, 64, 62 }, 4, 5, 0.72 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (scoreMelody (fourBars (c.thirdBar, c.bars), settingsFor (c.style), 480).motif, c.expected, 1e-12)
            << c.thirdBar[1] << " bars " << c.bars << " style " << c.style;
}

TEST (MelodyScore, ShortMelodiesCompareHalfBars)
{
    // Two bars: segments are the first half of bar 1 and the second half.
    const auto notes =
        notesOf ({ { 60, 0, 480 }, { 64, 480, 480 }, { 62, 960, 480 }, { 65, 1440, 480 }, { 60, 1920, 1920 } });
    EXPECT_NEAR (scoreMelody (notes, settingsFor(), 480).motif, 1.0, 1e-12);
}

TEST (MelodyScore, EndingWantsTonicLengthAndABreath)
{
    struct Case
    {
        int lastPitch, lastLength, gap, tonic;
        double expected;
    };
    // The tonic is worth 0.5, a long last note 0.25 (480 is enough, 240 is not) and a rest before
    // it 0.25. Tonics compare by pitch class, so -10 means the same as 2 and 62 matches both.
    const Case cases[] = { { 72, 480, 240, 0, 1.0 }, { 72, 480, 0, 0, 0.75 }, { 72, 240, 240, 0, 0.75 },
                           { 74, 960, 240, 0, 0.5 }, { 62, 960, 0, 2, 0.75 }, { 62, 960, 0, -10, 0.75 },
                           { 61, 120, 0, 0, 0.0 } };
    for (const auto& c : cases)
    {
        // The gap is cut from the third note, which leaves that much silence before the last note
        // at 1440.
        const auto notes = notesOf (
            { { 64, 0, 480 }, { 65, 480, 480 }, { 67, 960, 480 - c.gap }, { c.lastPitch, 1440, c.lastLength } });
        auto s = settingsFor();
        s.tonic = c.tonic;
        EXPECT_DOUBLE_EQ (scoreMelody (notes, s, 480).ending, c.expected) << c.lastPitch << " gap " << c.gap;
    }
}

TEST (MelodyScore, MonotonyCountsRunsAndRepeatedIntervals)
{
    struct Case
    {
        std::vector<int> pitches;
        double expected;
    };
    // A run costs 0.15 for each interval past the third, and each window of three equal intervals
    // 0.12. Seven rising seconds give 4 x 0.15 + 5 x 0.12 = 1.2, capped at 1. Repeated notes make
    // no run, yet 0 0 0 counts as a triple.
    const Case cases[] = {
        { { 60, 62, 64, 65, 67, 69, 71 }, 0.15 * 3 + 0.12 }, // six seconds up, one triple 2 2 2
        { { 60, 62, 64, 62, 64, 62, 64 }, 0.0 },
        { { 60, 62, 64, 66, 68, 70, 72, 74 }, 1.0 }, // 0.6 for the run and 0.6 for five triples, capped
        { { 60, 60, 60, 60, 67 }, 0.12 },
        { { 60, 62, 64, 65, 64, 62, 60 }, 0.0 },
    };
    for (const auto& c : cases)
    {
        std::vector<N> list;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            list.push_back ({ c.pitches[i], (int) i * 480, 480 });
        EXPECT_NEAR (scoreMelody (notesOf (list), settingsFor(), 480).monotony, c.expected, 1e-12) << c.pitches[3];
    }
}

TEST (MelodyScore, BarCrossingsSeventhsAndPerfectIntervals)
{
    // A seventh (70 after 60), a held note across the bar line, a perfect fifth.
    const auto notes = notesOf ({ { 60, 0, 480 }, { 70, 480, 480 }, { 65, 960, 1440 }, { 72, 2400, 480 } });
    const auto plain = scoreMelody (notes, settingsFor (4, 0), 480);
    const auto contour = scoreMelody (notes, settingsFor (4, 2), 480);
    const auto style = scoreMelody (notes, settingsFor (8, -1), 480);
    EXPECT_NEAR (contour.total - plain.total, 0.10, 1e-12);
    // The notes are the same, so all else cancels. Style 8 adds a flat 0.10 and raises rhythm
    // variety by 0.1, which weighs 0.14: 0.114 in all.
    EXPECT_NEAR (style.total - plain.total, 0.10 + 0.14 * (style.rhythmVariety - plain.rhythmVariety), 1e-12);
    EXPECT_NEAR (style.rhythmVariety - plain.rhythmVariety, 0.1, 1e-12);

    // Repeats the weighted sum so that only the terms outside the criteria remain, here 0.04 -
    // 0.06 = -0.02.
    const double criteria = 0.24 * plain.motif + 0.18 * plain.shape + 0.18 * plain.ending + 0.14 * plain.rhythmVariety +
                            0.14 * plain.intervalVariety + 0.06 * plain.range - 0.30 * plain.monotony;
    EXPECT_NEAR (plain.total - criteria, 0.04 - 0.06, 1e-12);
}

TEST (MelodyScore, ContrastOfKnownPairs)
{
    const auto quarters = notesOf ({ { 60, 0, 480 }, { 62, 480, 480 }, { 64, 960, 480 }, { 65, 1440, 480 } });
    // Onsets 0 and 960 are shared out of four, so rhythm gives 0.4 x 0.5. Density, first pitch and
    // direction give their full 0.3, 0.15 and 0.15, which makes 0.8 together.
    const auto halves = notesOf ({ { 67, 0, 960 }, { 60, 960, 960 } });
    // Rhythm 1 - 2/4, density 4 against 2, other first pitch, other direction.
    EXPECT_NEAR (melodicContrast (quarters, halves, 1920), 0.3 + 0.4 * 0.5 + 0.15 + 0.15, 1e-12);
    EXPECT_NEAR (melodicContrast (halves, quarters, 1920), melodicContrast (quarters, halves, 1920), 1e-12);
    EXPECT_DOUBLE_EQ (melodicContrast (quarters, quarters, 1920), 0.0);
    EXPECT_DOUBLE_EQ (melodicContrast (quarters, {}, 1920), 1.0);
    EXPECT_DOUBLE_EQ (melodicContrast ({}, halves, 1920), 1.0);

    // The same line a bar later and an octave up differs in nothing measured.
    NoteList moved = quarters;
    // Onsets are taken within the bar and first pitches by pitch class, so these shifts cost
    // nothing there. The expected 0.3 is the density share alone, with min(1, 2 * 2 / 4) = 1.
    for (auto& n : moved)
    {
        n.start += 1920;
        n.pitch += 12;
    }
    EXPECT_NEAR (melodicContrast (quarters, moved, 1920), 0.3 * std::min (1.0, 2.0 * 2.0 / 4.0), 1e-12);
    // A bar length of 0 counts as 1 tick.
    const double degenerate = melodicContrast (quarters, halves, 0);
    EXPECT_GE (degenerate, 0.0);
    EXPECT_LE (degenerate, 1.0);
}
