/*
 * Pins down how a melody is made from settings and a seed: the chords assumed under each bar, the
 * notes of one candidate, and the choice of the best-scoring candidate. Tests of musical rules
 * mostly call buildMelodyCandidate; those on repeatability, density and learning go through
 * generateBaseMelody, which also takes a candidate count. Rules are tried over many seeds because
 * each seed makes its own choices. The learned style is shared state that changes the result for
 * the same arguments, so the order of calls matters in the last test.
 */
#include "GeneratorTestSupport.h"

#include "form/BaseMelodyGenerator.h"
#include "form/MelodyScore.h"
#include "form/ScaleType.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using cantabel::test::notesHash;

// The default style 4 permits downbeat rests, which styles 0 and 16 keep out, so tests using the
// default see the generator with the most freedom in rhythm.
BaseMelodySettings settingsWith (int phraseBars, int density = 1, Style style = 4)
{
    BaseMelodySettings s;
    s.phraseBars = phraseBars;
    s.density = density;
    s.style = style;
    return s;
}

// Folds any tonic into -5 to 6, so that 60 plus the offset is the tonic nearest middle C: 7 gives
// -5 and 11 gives -1. The added 12 is needed because % keeps the sign in C++: -3 becomes 9, then
// -3 again.
int tonicOffsetOf (int tonic)
{
    const int t = ((tonic % 12) + 12) % 12;
    return t <= 6 ? t : t - 12;
}

// Works out the bar length apart from the generator, with the same limits on the metre: 3/16 at
// 480 counts as 3/4, 1440 ticks, and 0/4 as 1/4, 480 ticks.
int barTicks (const BaseMelodySettings& s, int ppq)
{
    const int den = s.meterDen == 2 || s.meterDen == 8 ? s.meterDen : 4;
    return std::max (std::max (1, s.meterNum) * ppq * 4 / den, ppq / 4);
}

// Learning changes what generateBaseMelody returns for a given seed, and the pinned hash and the
// comparisons depend on that state, so every test here runs under this fixture.
class BaseMelodyGenerator : public cantabel::test::FreshLearnedStyle
{
};
} // namespace

TEST_F (BaseMelodyGenerator, ImplicitChordLoopWithCadences)
{
    struct Case
    {
        int phraseBars;
        bool minor;
        std::vector<int> roots;
    };
    // Tonic D (2): I-vi-IV-V turned by the dominant on the breath and penultimate bars.
    const Case cases[] = {
        { 2, false, { 2, 9 } },
        { 4, false, { 2, 9, 9, 2 } },
        { 4, true, { 2, 9, 9, 2 } },
        { 8, false, { 2, 11, 7, 9, 2, 11, 9, 2 } },
        { 8, true, { 2, 10, 7, 9, 2, 10, 9, 2 } },
    };
    for (const auto& c : cases)
        for (int b = 0; b < c.phraseBars; ++b)
            EXPECT_EQ (implicitChordRoot (b, c.phraseBars, 14, c.minor), c.roots[(size_t) b])
                << c.phraseBars << " bars, bar " << b << (c.minor ? " minor" : " major");

    // The arguments are root, tonic and mode, and the distance between root and tonic decides: 11
    // - 2 = 9 is vi. The dominant, 9 - 2 = 7, stays major in a minor key too, which keeps the
    // leading note in the cadence.
    EXPECT_TRUE (implicitChordIsMinor (11, 2, false)); // vi
    EXPECT_TRUE (implicitChordIsMinor (6, 2, false));  // iii
    EXPECT_FALSE (implicitChordIsMinor (7, 2, false)); // IV
    EXPECT_TRUE (implicitChordIsMinor (2, 2, true));   // i
    EXPECT_TRUE (implicitChordIsMinor (7, 2, true));   // iv
    EXPECT_FALSE (implicitChordIsMinor (9, 2, true));  // V
}

TEST_F (BaseMelodyGenerator, ChordTonesInEveryOctave)
{
    struct Case
    {
        int pitch, root;
        bool minor, expected;
    };
    // Only the distance modulo 12 counts, on either side of zero: 62 on -10 is 72 semitones, a
    // multiple of 12 and so the root. The mode moves the third alone: 63 on 0 belongs to the minor
    // chord, 64 to the major.
    const Case cases[] = { { 60, 0, false, true },   { 64, 0, false, true },  { 63, 0, false, false },
                           { 63, 0, true, true },    { 67, 12, true, true },  { 71, 7, false, true },
                           { 70, 7, false, false },  { -1, 11, false, true }, { 2, 7, false, true },
                           { 62, -10, false, true }, { 66, 2, false, true },  { 65, 2, false, false } };
    for (const auto& c : cases)
        EXPECT_EQ (isChordTone (c.pitch, c.root, c.minor), c.expected) << c.pitch << " on " << c.root;
}

TEST_F (BaseMelodyGenerator, SameSettingsAndSeedGiveTheSameNotes)
{
    const auto settings = settingsWith (8);
    const auto first = generateBaseMelody (settings, 20240611u, 480, 12);
    // Eight bars give at least one note each. Without this check, empty results would pass the
    // equality tests below.
    ASSERT_GE (first.size(), 8u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (generateBaseMelody (settings, 20240611u, 480, 12), first);
    EXPECT_NE (generateBaseMelody (settings, 20240612u, 480, 12), first);
    // Pinned: a change here changes every user's melodies for their seeds.
    EXPECT_EQ (notesHash (first), 571585563u) << first.size();
}

TEST_F (BaseMelodyGenerator, NotesStayInTheScaleAndTheTwoOctaveRange)
{
    // Contour -1 is there as an out-of-range value that counts as 0. Mode 4 is not in this loop;
    // foldWideLeaps works to wider limits than the two octaves checked here.
    for (int scale = 0; scale < scaleTypeCount; ++scale)
        for (const int tonic : { 0, 5, 7, 11, -3 })
            for (const int contour : { -1, 0, 1, 2, 3 })
                for (uint32_t seed = 1; seed <= 3; ++seed)
                {
                    auto s = settingsWith (8, (int) seed % 3);
                    s.scaleType = scale;
                    s.tonic = tonic;
                    s.contourMode = contour;
                    const auto notes = buildMelodyCandidate (s, seed * 7919u, 480);
                    const int t = ((tonic % 12) + 12) % 12;
                    const auto intervals = scaleIntervals (scale);
                    // The range starts at the tonic nearest 60, so it moves with the key: tonic 7
                    // gives 55 to 79, tonic 5 gives 65 to 89.
                    const int low = 60 + tonicOffsetOf (tonic);
                    for (const auto& n : notes)
                    {
                        // Pitches below the tonic's class would leave a negative remainder, and a
                        // negative degree is in no scale, hence the second modulo.
                        const int degree = (((n.pitch - t) % 12) + 12) % 12;
                        ASSERT_NE (std::find (intervals.begin(), intervals.end(), degree), intervals.end())
                            << "scale " << scale << " tonic " << tonic << " pitch " << n.pitch;
                        ASSERT_GE (n.pitch, low);
                        ASSERT_LE (n.pitch, low + 24);
                        ASSERT_EQ (n.velocity, 90);
                        ASSERT_EQ (n.part, 0);
                        ASSERT_EQ (n.articulation, 0);
                    }
                    ASSERT_EQ ((notes.back().pitch - t) % 12, 0) << "ends on the tonic";
                }
}

TEST_F (BaseMelodyGenerator, BarsFillExactlyInEveryMetre)
{
    // Without the tie passes every bar starts with a note on its bar line, no
    // note crosses a bar line, and each note lasts until the next one but the
    // final note of the breath bar, which gives up half a beat.
    const std::pair<int, int> metres[] = { { 4, 4 },  { 3, 4 }, { 2, 4 }, { 5, 4 },  { 6, 8 }, { 7, 8 }, { 9, 8 },
                                           { 12, 8 }, { 2, 2 }, { 3, 2 }, { 3, 16 }, { 0, 4 }, { 1, 8 } };
    for (const auto& [num, den] : metres)
        for (const int bars : { 2, 4, 8 })
            for (const int ppq : { 480, 96 })
                for (uint32_t seed = 0; seed < 6; ++seed)
                {
                    // Seeds 0 to 2 use style 4 and seeds 3 to 5 style 2, so each style meets all
                    // three densities.
                    auto s = settingsWith (bars, (int) seed % 3, seed < 3 ? 4 : 2);
                    s.meterNum = num;
                    s.meterDen = den;
                    s.allowTies = false;
                    const auto notes = buildMelodyCandidate (s, seed * 104729u + 3u, ppq);
                    const int bar = barTicks (s, ppq);
                    const std::string where =
                        std::to_string (num) + "/" + std::to_string (den) + " bars " + std::to_string (bars);
                    ASSERT_FALSE (notes.empty()) << where;

                    std::vector<bool> opened ((size_t) bars, false);
                    for (size_t i = 0; i < notes.size(); ++i)
                    {
                        const auto& n = notes[i];
                        const int b = n.start / bar;
                        ASSERT_LT (b, bars) << where;
                        if (n.start == b * bar)
                            opened[(size_t) b] = true;
                        ASSERT_LE (n.start + n.length, (b + 1) * bar) << where << " note " << i;
                        // The time from this note to the next, or to the end of the phrase for the
                        // last note. Comparing it with the length finds gaps and overlaps alike.
                        const int slot = (i + 1 < notes.size() ? notes[i + 1].start : bars * bar) - n.start;
                        // The breath bar is index 1 of four or 3 of eight; two-bar phrases have
                        // none. It is never the last bar, so reading notes[i + 1] relies on a
                        // later bar holding a note.
                        const bool breathEnd = bars >= 4 && b == bars / 2 - 1 && notes[i + 1].start == (b + 1) * bar;
                        // Only a slot of at least a quarter is shortened: at 480 a slot of 960
                        // sounds for 720, while one of 240 keeps its full length.
                        if (breathEnd && slot >= ppq)
                            ASSERT_EQ (n.length, slot - ppq / 2) << where << " note " << i;
                        else
                            ASSERT_EQ (n.length, slot) << where << " note " << i;
                    }
                    for (int b = 0; b < bars; ++b)
                        ASSERT_TRUE (opened[(size_t) b]) << where << " bar " << b;
                    // The last bar is a single note filling the whole bar, whatever the density or
                    // style.
                    ASSERT_EQ (notes.back().start, (bars - 1) * bar) << where;
                    ASSERT_EQ (notes.back().length, bar) << where;
                }
}

TEST_F (BaseMelodyGenerator, OutOfRangeSettingsCountAsTheirLimits)
{
    struct Case
    {
        BaseMelodySettings given, meant;
    };
    auto base = settingsWith (4);
    // Changes one field in a copy of base, so a failing case points to that setting alone.
    auto with = [&] (auto change)
    {
        auto s = base;
        change (s);
        return s;
    };
    // The limits differ in kind. Phrase lengths other than 2, 4 and 8 become 4, and 16 is not cut
    // to 8. Randomness, steps and density stop at the nearest bound, while the tonic wraps by
    // octave: 14 is 2 and -1 is 11.
    const Case cases[] = {
        { with ([] (auto& s) { s.phraseBars = 3; }), with ([] (auto& s) { s.phraseBars = 4; }) },
        { with ([] (auto& s) { s.phraseBars = 16; }), with ([] (auto& s) { s.phraseBars = 4; }) },
        { with ([] (auto& s) { s.randomness = 1.7; }), with ([] (auto& s) { s.randomness = 1.0; }) },
        { with ([] (auto& s) { s.randomness = -0.3; }), with ([] (auto& s) { s.randomness = 0.0; }) },
        { with ([] (auto& s) { s.stepsLeaps = 2.0; }), with ([] (auto& s) { s.stepsLeaps = 1.0; }) },
        { with ([] (auto& s) { s.stepsLeaps = -1.0; }), with ([] (auto& s) { s.stepsLeaps = 0.0; }) },
        { with ([] (auto& s) { s.tonic = 14; }), with ([] (auto& s) { s.tonic = 2; }) },
        { with ([] (auto& s) { s.tonic = -1; }), with ([] (auto& s) { s.tonic = 11; }) },
        { with ([] (auto& s) { s.meterDen = 16; }), with ([] (auto& s) { s.meterDen = 4; }) },
        { with ([] (auto& s) { s.meterNum = -2; }), with ([] (auto& s) { s.meterNum = 1; }) },
        { with ([] (auto& s) { s.density = 7; }), with ([] (auto& s) { s.density = 2; }) },
        { with ([] (auto& s) { s.contourMode = -5; }), with ([] (auto& s) { s.contourMode = 0; }) },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        for (uint32_t seed = 0; seed < 4; ++seed)
        {
            EXPECT_EQ (buildMelodyCandidate (cases[i].given, seed, 480),
                       buildMelodyCandidate (cases[i].meant, seed, 480))
                << "case " << i;
        }
    // ppq not positive is 480.
    EXPECT_EQ (generateBaseMelody (base, 9u, 0, 4), generateBaseMelody (base, 9u, 480, 4));
    EXPECT_EQ (generateBaseMelody (base, 9u, -96, 4), generateBaseMelody (base, 9u, 480, 4));
}

TEST_F (BaseMelodyGenerator, HugeTicksPerQuarterStillFillEveryBar)
{
    // A project file may hold any positive ppq. Once the beat (2 ppq in 2/2)
    // no longer fits 32 bits it used to wrap to one tick, and the downbeat
    // rest then moved a bar's first note one tick late; the dotted quarter of
    // contour mode 2 wrapped the same way. No note value fits such a bar, so
    // every bar holds one note on its bar line.
    for (const int ppq : { 1 << 29, 1 << 30, INT32_MAX })
        for (const int den : { 2, 4, 8 })
            for (const int contour : { 0, 2 })
                for (uint32_t seed = 0; seed < 12; ++seed)
                {
                    auto s = settingsWith (8, 1, 4);
                    s.meterNum = 3;
                    s.meterDen = den;
                    s.contourMode = contour;
                    const auto notes = buildMelodyCandidate (s, seed, ppq);
                    ASSERT_EQ (notes.size(), 8u) << ppq << " " << den << " seed " << seed;
                    // The bar length is read from the second note because barTicks multiplies in
                    // int and would overflow here: 3 * (1 << 29) * 4 is about 6.4 billion.
                    const int bar = notes[1].start;
                    ASSERT_GT (bar, 0);
                    for (size_t b = 0; b < notes.size(); ++b)
                    {
                        // The product is taken in 64 bits, so the expected start cannot wrap along
                        // with the actual one.
                        EXPECT_EQ (notes[b].start, (int64_t) b * bar) << ppq << " " << den << " seed " << seed;
                        EXPECT_EQ (notes[b].length, bar);
                    }
                }
}

TEST_F (BaseMelodyGenerator, MoreDensityMeansMoreNotes)
{
    for (const int bars : { 4, 8 })
    {
        // Totals over 60 seeds are compared, since a single seed need not give more notes at a
        // higher density.
        size_t counts[3] = {};
        for (int d = 0; d < 3; ++d)
            for (uint32_t seed = 0; seed < 60; ++seed)
                counts[d] += generateBaseMelody (settingsWith (bars, d), seed * 7919u + 1u, 480, 12).size();
        EXPECT_LT (counts[0], counts[1]) << bars;
        EXPECT_LT (counts[1], counts[2]) << bars;
    }
}

TEST_F (BaseMelodyGenerator, FoldingMovesWideLeapsOneOctave)
{
    struct Case
    {
        std::vector<int> before, after;
        int tonicOffset;
    };
    // A note more than 7 semitones from the one before moves 12 towards it, unless that takes it
    // outside 53 to 91, both shifted by the tonic offset. In the last case 76 becomes 64, so the
    // final 60 is only 4 away and stays; measured from the old 76 it would be 16 down and would
    // rise to 72.
    const Case cases[] = {
        { { 60, 68 }, { 60, 56 }, 0 },         // up 8: folded down
        { { 60, 67 }, { 60, 67 }, 0 },         // up 7 stays
        { { 72, 64 }, { 72, 76 }, 0 },         // down 8: folded up
        { { 55, 64 }, { 55, 64 }, 0 },         // up 9 but 52 < 53
        { { 85, 75 }, { 85, 75 }, -5 },        // down 10 but 87 > 91 - 5
        { { 62, 82 }, { 62, 70 }, 0 },         // up 20: one octave only
        { { 60, 76, 60 }, { 60, 64, 60 }, 0 }, // the moved note is the next one's reference
    };
    for (const auto& c : cases)
    {
        NoteList notes;
        for (const int p : c.before)
        {
            Note n;
            n.pitch = p;
            notes.push_back (n);
        }
        foldWideLeaps (notes, c.tonicOffset);
        std::vector<int> pitches;
        for (const auto& n : notes)
            pitches.push_back (n.pitch);
        EXPECT_EQ (pitches, c.after) << c.before[1];
    }
}

TEST_F (BaseMelodyGenerator, ContourFourAvoidsWideLeaps)
{
    const auto wideLeaps = [] (int contour, int tonic)
    {
        int count = 0;
        for (uint32_t seed = 0; seed < 60; ++seed)
        {
            auto s = settingsWith (8, (int) seed % 3);
            s.tonic = tonic;
            s.contourMode = contour;
            // With these settings contour 0 gives more than 100 wide leaps in 60 seeds, enough for
            // the ratio below to mean something.
            s.stepsLeaps = 0.0;
            s.randomness = 1.0;
            const auto notes = buildMelodyCandidate (s, seed * 7919u, 480);
            for (size_t i = 1; i < notes.size(); ++i)
                count += std::abs (notes[i].pitch - notes[i - 1].pitch) > 7 ? 1 : 0;
        }
        return count;
    };
    for (const int tonic : { 0, 6, 9 })
    {
        const int free = wideLeaps (0, tonic);
        EXPECT_GT (free, 100);
        // Mode 4 must keep fewer than one leap in twenty: against 200 free leaps, at most 9. Zero
        // is not asked for, because a fold can be blocked by the range and a very wide leap stays
        // wide after one octave.
        EXPECT_LT (wideLeaps (4, tonic) * 20, free) << tonic;
    }
}

TEST_F (BaseMelodyGenerator, TwoBarPhrasesHaveNoRestNorTie)
{
    for (uint32_t seed = 0; seed < 80; ++seed)
    {
        auto s = settingsWith (2, (int) seed % 3, seed % 2 == 0 ? 4 : 2);
        s.meterNum = 3;
        const auto notes = buildMelodyCandidate (s, seed, 480);
        ASSERT_EQ (notes.front().start, 0) << seed;
        // In 3/4 at 480 a bar is 1440 ticks. The right side is the end of the bar the note starts
        // in, so a tie over the bar line would fail.
        for (const auto& n : notes)
            ASSERT_LE (n.start + n.length, (n.start / 1440 + 1) * 1440) << seed;
        // The tonic nearest the first bar's last note.
        const int before = notes[notes.size() - 2].pitch;
        const int last = notes.back().pitch;
        ASSERT_EQ (last % 12, 0);
        // Tonics lie 12 semitones apart, so the nearest is at most 6 away. A larger distance would
        // mean the ending jumped to another octave.
        ASSERT_LE (std::abs (last - before), 6) << seed;
    }
}

TEST_F (BaseMelodyGenerator, DownbeatRestNeedsThreeBeats)
{
    // Counts the seeds out of 200 whose melody does not start on the bar line. Such a rest lasts
    // exactly one beat, so the first note must then be at 480.
    const auto rests = [] (int num, bool ties, Style style)
    {
        int count = 0;
        for (uint32_t seed = 0; seed < 200; ++seed)
        {
            auto s = settingsWith (4, 1, style);
            s.meterNum = num;
            s.allowTies = ties;
            const auto notes = buildMelodyCandidate (s, seed, 480);
            if (notes.front().start != 0)
            {
                EXPECT_EQ (notes.front().start, 480) << seed;
                ++count;
            }
        }
        return count;
    };
    // About 35 % of seeds in 3/4; never in 2/4, without ties, or in a style that keeps them out.
    const int threeFour = rests (3, true, 4);
    // 35 % of 200 is 70, and the bounds leave room on both sides for chance. The style 16 case
    // below uses 4/4, long enough for a rest, so its zero comes from the style and not from the
    // metre.
    EXPECT_GT (threeFour, 40);
    EXPECT_LT (threeFour, 100);
    EXPECT_EQ (rests (2, true, 4), 0);
    EXPECT_EQ (rests (3, false, 4), 0);
    EXPECT_EQ (rests (3, true, 0), 0);
    EXPECT_EQ (rests (4, true, 16), 0);
}

TEST_F (BaseMelodyGenerator, TiesCrossOnlyOutOfBarsFiveAndSix)
{
    int ties = 0;
    for (uint32_t seed = 0; seed < 150; ++seed)
    {
        const auto s = settingsWith (8, (int) seed % 3);
        const auto notes = buildMelodyCandidate (s, seed, 480);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = notes[i];
            const int b = n.start / 1920;
            if (n.start + n.length <= (b + 1) * 1920)
                continue;
            // Bars count from 0 here, so 4 and 5 are the fifth and sixth bars.
            ASSERT_TRUE (b == 4 || b == 5) << "seed " << seed << " bar " << b;
            // A tie holds for one beat of the next bar: out of bar 4 it crosses 9600 and ends at
            // 10080.
            ASSERT_EQ (n.start + n.length, (b + 1) * 1920 + 480) << seed;
            // The held note sounds over the next bar's chord, so it has to belong to that one. In
            // C major, bar 5 is vi, the only minor chord of the two, and bar 6 is the dominant.
            ASSERT_TRUE (isChordTone (n.pitch, implicitChordRoot (b + 1, 8, 0, false), b + 1 == 5));
            if (i + 1 < notes.size())
                ASSERT_GE (notes[i + 1].start, n.start + n.length) << seed;
            ++ties;
        }
    }
    EXPECT_GT (ties, 0);
}

TEST_F (BaseMelodyGenerator, FirstNoteFollowsTheContourMode)
{
    struct Case
    {
        int contour, scale;
        std::vector<int> allowed;
    };
    // Here 72 is the tonic, an octave above the bottom of the range. Mode 1 starts on the third or
    // fifth, so its third follows the scale, 76 or 75; mode 2 starts on the tonic or fifth.
    const Case cases[] = { { 0, 0, { 72 } },     { 1, 0, { 76, 79 } }, { 1, 1, { 75, 79 } },
                           { 2, 0, { 72, 79 } }, { 2, 11, { 72 } }, // whole tone has no fifth
                           { 3, 0, { 72 } } };
    for (const auto& c : cases)
    {
        // Being allowed is not enough: each listed pitch must turn up within 40 seeds, or a mode
        // stuck on one of its choices would pass.
        std::vector<bool> seen (c.allowed.size(), false);
        for (uint32_t seed = 0; seed < 40; ++seed)
        {
            auto s = settingsWith (4);
            s.contourMode = c.contour;
            s.scaleType = c.scale;
            s.allowTies = false; // a downbeat rest could drop the first note
            const auto first = buildMelodyCandidate (s, seed, 480).front().pitch;
            const auto at = std::find (c.allowed.begin(), c.allowed.end(), first);
            ASSERT_NE (at, c.allowed.end()) << "mode " << c.contour << " pitch " << first;
            seen[(size_t) (at - c.allowed.begin())] = true;
        }
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_TRUE (seen[i]) << "mode " << c.contour << " never starts on " << c.allowed[i];
    }
}

TEST_F (BaseMelodyGenerator, BestCandidateWinsWithinTheClampedCount)
{
    const auto s = settingsWith (4, 2);
    const uint32_t seed = 4242u;
    // The count is held between 2 and 32, so 1 and -5 both mean two candidates and 100 means 32.
    EXPECT_EQ (generateBaseMelody (s, seed, 480, 1), generateBaseMelody (s, seed, 480, 2));
    EXPECT_EQ (generateBaseMelody (s, seed, 480, -5), generateBaseMelody (s, seed, 480, 2));
    EXPECT_EQ (generateBaseMelody (s, seed, 480, 100), generateBaseMelody (s, seed, 480, 32));

    // More candidates never score lower, and over many seeds twelve
    // sometimes find a better melody than the fewest.
    int improved = 0;
    for (uint32_t k = 0; k < 20; ++k)
    {
        const uint32_t each = seed + k * 7919u;
        // Asking for one candidate gives two, so this is the score of the smallest pool. The
        // comparisons below hold seed by seed only while a larger count still includes the
        // candidates of a smaller one.
        const double one = scoreMelody (generateBaseMelody (s, each, 480, 1), s, 480).total;
        const double six = scoreMelody (generateBaseMelody (s, each, 480, 6), s, 480).total;
        const double twelve = scoreMelody (generateBaseMelody (s, each, 480, 12), s, 480).total;
        EXPECT_GE (six, one) << each;
        EXPECT_GE (twelve, six) << each;
        improved += twelve > one;
    }
    EXPECT_GT (improved, 0);
}

TEST_F (BaseMelodyGenerator, LearnedStyleLeansTheMelodyAndStaysRepeatable)
{
    const auto s = settingsWith (8);
    // Taken before anything is learned, because the same call gives other notes afterwards.
    const auto plain = generateBaseMelody (s, 77u, 480, 12);

    // A habit of repeated notes and rising fourths, in eighths.
    NoteList habit;
    int pitch = 60;
    for (int i = 0; i < 600; ++i)
    {
        Note n;
        n.pitch = pitch;
        n.start = i * 240;
        n.length = 240;
        habit.push_back (n);
        // Each pitch sounds three times, then rises 5 semitones. Where that would pass 84 it drops
        // 19 instead, the same fourth two octaves lower: 80 goes to 61. The habit thus stays
        // between 60 and 84.
        pitch = i % 3 == 2 ? (pitch + 5 > 84 ? pitch - 19 : pitch + 5) : pitch;
    }
    learnStyleFromNotes (habit, 480);
    // With too small a weight the melody might not change, and the next comparison would say
    // nothing about learning.
    ASSERT_GT (learnedStyleWeight(), 0.5);

    const auto leaned = generateBaseMelody (s, 77u, 480, 12);
    EXPECT_NE (leaned, plain);
    EXPECT_EQ (generateBaseMelody (s, 77u, 480, 12), leaned);

    // Switching the style off is enough to bring back the first melody note for note, without
    // clearing what was learned.
    learnedStyle().enabled = false;
    EXPECT_EQ (generateBaseMelody (s, 77u, 480, 12), plain);
}
