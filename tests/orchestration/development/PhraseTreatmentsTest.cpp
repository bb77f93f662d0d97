#include "orchestration/development/PhraseTreatments.h"
#include "form/ScaleType.h"

#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

using cantabel::test::pitchesOf;

namespace
{
const std::vector<int32_t> major = { 0, 2, 4, 5, 7, 9, 11 };

Note at (int pitch, int start, int length)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = length;
    return n;
}

PhraseTreatmentContext contextFor (const NoteList& source, int64_t length, int treatment, std::mt19937& generator)
{
    PhraseTreatmentContext c;
    c.source = &source;
    c.sourceLength = length;
    c.treatment = treatment;
    c.minimumLength = 40;
    c.barLength = 1920;
    c.generator = &generator;
    c.division = 480;
    c.melodyScale = major;
    c.sectionScale = major;
    return c;
}

} // namespace

TEST (DevelopmentTreatments, DegreeArithmetic)
{
    struct Case
    {
        int key, pitch, degree, chromatic;
    };
    const Case cases[] = {
        { 0, 60, 35, 0 },  { 0, 61, 35, 1 }, { 0, 71, 41, 0 },
        { 0, 72, 42, 0 },  { 2, 1, -1, 0 }, // C# below D: the seventh of the octave below
        { 0, -1, -1, 0 },                   // negative pitches count downwards with floor division
        { 0, -13, -8, 0 },
    };
    for (const auto& c : cases)
    {
        const auto d = scaleDegreeOf (c.key, major, c.pitch);
        EXPECT_EQ (d.degree, c.degree) << c.pitch;
        EXPECT_EQ (d.chromatic, c.chromatic) << c.pitch;
        EXPECT_EQ (c.key + degreePitch (major, d.degree) + d.chromatic, c.pitch) << c.pitch;
    }
    EXPECT_EQ (floorMod (-1, 3), 2);
    EXPECT_EQ (floorDiv (-1, 7), -1);
    EXPECT_EQ (nearestInteger (2.5), 3);
    EXPECT_EQ (nearestInteger (-2.5), -3);

    // Steps keep the chromatic offset; a third above C is E, below is A.
    EXPECT_EQ (pitchesOf (transposeBySteps ({ at (60, 0, 1), at (61, 0, 1) }, 0, major, 2)),
               (std::vector<int>{ 64, 65 }));
    EXPECT_EQ (pitchesOf (transposeBySteps ({ at (60, 0, 1) }, 0, major, -2)), (std::vector<int>{ 57 }));

    EXPECT_EQ (nearestDegreeOfClass (36.4, 0), 35);
    EXPECT_EQ (nearestDegreeOfClass (36.4, 2), 37);
    EXPECT_EQ (nearestDegreeOfClass (-0.5, 2), 2);
    EXPECT_EQ (nearestDegreeOfClass (0.0, 9), -3); // no such class: floor - 3
    EXPECT_EQ (phraseFingerprint ({ at (60, 0, 1), at (62, 480, 1) }), (std::vector<int32_t>{ 0, 60, 480, 62 }));
    EXPECT_EQ (highestPitch ({}), -1);
    EXPECT_EQ (lowestPitch ({}), 999);
    EXPECT_EQ (meanPitch ({}), 0.0);
}

TEST (DevelopmentTreatments, InversionSequenceAndRetrograde)
{
    std::mt19937 generator (7);
    // D E F around the pivot D: D stays, E goes to C, F to B.
    const NoteList line = { at (62, 0, 480), at (64, 480, 480), at (65, 960, 480), at (66, 1440, 480) };
    auto c = contextFor (line, 1920, 1, generator);
    c.factor = 1.0;
    c.pivot = scaleDegreeOf (0, major, 62).degree;
    const auto inverted = applyPhraseTreatment (c, plainPhrase);
    // F# keeps its chromatic offset above its inverted degree.
    EXPECT_EQ (pitchesOf (inverted), (std::vector<int>{ 62, 60, 59, 60 }));

    // The sequence raises repetitions 0, 1, 2, 3 by 1, 2, 3, 1 degrees.
    const NoteList c4 = { at (60, 0, 480) };
    auto s = contextFor (c4, 480, 2, generator);
    const int expected[] = { 62, 64, 65, 62 };
    for (int e = 0; e < 4; ++e)
    {
        s.repetition = e;
        s.factor = 0.5;
        EXPECT_EQ (applyPhraseTreatment (s, plainPhrase)[0].pitch, expected[e]) << e;
    }

    // The retrograde of a phrase ending exactly at L starts at 0, in time
    // scaled by the factor.
    auto r = contextFor (line, 1920, 3, generator);
    r.repetition = 1;
    r.factor = 1.5;
    const auto back = applyPhraseTreatment (r, plainPhrase);
    ASSERT_EQ (back.size(), 4u);
    EXPECT_EQ (back[0].start, 0);
    EXPECT_EQ (back[0].pitch, 66); // same mode, unchanged degree: pitch kept
    EXPECT_EQ (back[3].start, 2160);
    EXPECT_EQ (back[3].length, 720);
}

TEST (DevelopmentTreatments, ParallelModeRepitchesEvenALiteralRepetition)
{
    std::mt19937 generator (1);
    const NoteList line = { at (60, 0, 480), at (64, 480, 480), at (67, 960, 480) };
    auto c = contextFor (line, 1440, 0, generator);
    EXPECT_EQ (pitchesOf (applyPhraseTreatment (c, plainPhrase)), (std::vector<int>{ 60, 64, 67 }));
    c.modeChanged = true;
    c.sectionScale = scaleIntervals (1);
    ASSERT_EQ (c.sectionScale.size(), 7u);
    EXPECT_EQ (pitchesOf (applyPhraseTreatment (c, plainPhrase)), (std::vector<int>{ 60, 60 + c.sectionScale[2], 67 }));
}

TEST (DevelopmentTreatments, LiquidationHalvesItsWindows)
{
    // 4/4 at 480, a phrase of 8 bars: windows of 3840, 1920, 960 and 480 at
    // 0, 3840, 5760 and 6720, each lower than the one before.
    NoteList line;
    for (int t = 0; t < 15360; t += 480)
        line.push_back (at (72, t, 480));
    std::mt19937 generator (3);
    auto c = contextFor (line, 15360, 0, generator);
    c.leadsBack = true;
    const auto liquidated = applyPhraseTreatment (c, fragmentSequence);
    ASSERT_EQ (liquidated.size(), 8u + 4u + 2u + 1u);
    const int windowStarts[] = { 0, 3840, 5760, 6720 };
    const size_t firstOfWindow[] = { 0, 8, 12, 14 };
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ (liquidated[firstOfWindow[w]].start, windowStarts[w]) << w;
    for (int w = 1; w < 4; ++w)
        EXPECT_LT (liquidated[firstOfWindow[w]].pitch, liquidated[firstOfWindow[w - 1]].pitch) << w;
    EXPECT_EQ ((int64_t) liquidated.back().start + liquidated.back().length, 15360);

    // A division above the unit: the three-copy sequence instead.
    c.division = 4000;
    const auto sequence = applyPhraseTreatment (c, fragmentSequence);
    ASSERT_FALSE (sequence.empty());
    EXPECT_EQ ((int64_t) sequence.back().start + sequence.back().length, 15360);
    EXPECT_LT (sequence.size(), liquidated.size());
}

TEST (DevelopmentTreatments, DisplacementAndGridLengths)
{
    std::mt19937 generator (5);
    const NoteList one = { at (60, 0, 480) };
    auto c = contextFor (one, 1920, 0, generator);
    EXPECT_EQ (applyPhraseTreatment (c, displacement), one);

    // Lengths after time scaling never fall below the minimum.
    const NoteList tiny = { at (60, 0, 1), at (62, 7, 3) };
    c.source = &tiny;
    c.factor = 0.5;
    for (const auto& n : applyPhraseTreatment (c, plainPhrase))
    {
        EXPECT_GE (n.length, 40);
        EXPECT_EQ (n.start % 40, 0);
    }
}

TEST (DevelopmentTreatments, PlacingIntoBarsOfAnotherLength)
{
    // A 4/4 phrase into 3/4 bars: rescaled bar by bar, never outside its bar.
    NoteList phrase;
    for (int t = 0; t < 3840; t += 480)
        phrase.push_back (at (60 + t / 480, t, 480));
    const auto placed = placePhraseInBars (phrase, 480, 1920, 10000, 10000 + 2 * 1440, 1440);
    ASSERT_FALSE (placed.empty());
    for (const auto& n : placed)
    {
        const int64_t bar = (n.start - 10000) / 1440;
        EXPECT_LT (bar, 2);
        EXPECT_LE ((int64_t) n.start + n.length, 10000 + (bar + 1) * 1440) << n.start;
        EXPECT_GE (n.length, 1);
    }
    // The same metre: placed as it is, cut at the span's end.
    const auto same = placePhraseInBars (phrase, 480, 1920, 0, 1000, 1920);
    ASSERT_EQ (same.size(), 3u);
    EXPECT_EQ (same[2].start, 960);
    EXPECT_EQ (same[2].length, 40);
    EXPECT_TRUE (placePhraseInBars ({}, 480, 1920, 0, 1920, 1920).empty());
    EXPECT_TRUE (placePhraseInBars (phrase, 480, 1920, 100, 100, 1920).empty());
}
