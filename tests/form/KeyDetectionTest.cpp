#include "form/KeyDetection.h"

#include <gtest/gtest.h>

namespace
{
Melody melodyOf (const std::vector<std::pair<int, int>>& pitchesAndLengths, int root = -1, int scale = 0)
{
    Melody m;
    m.root = root;
    m.scale = scale;
    int tick = 0;
    for (const auto& [pitch, length] : pitchesAndLengths)
    {
        Note n;
        n.pitch = pitch;
        n.start = tick;
        n.length = length;
        m.notes.push_back (n);
        tick += std::max (length, 1);
    }
    return m;
}

Melody quarters (const std::vector<int>& pitches, int root = -1, int scale = 0)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto p : pitches)
        notes.emplace_back (p, 480);
    return melodyOf (notes, root, scale);
}

PitchClassHistogram histogramOf (const Melody& m)
{
    PitchClassHistogram h{};
    for (const auto& n : m.notes)
        h[(size_t) (n.pitch % 12)] += std::max (1, n.length);
    return h;
}

const std::vector<int> cMajorScale{ 60, 62, 64, 65, 67, 69, 71, 72 };
const std::vector<int> cMajorArpeggio{ 60, 64, 67 };
const std::vector<int> aHarmonicMinor{ 69, 71, 72, 74, 76, 77, 80, 81 };
} // namespace

TEST (KeyDetection, CorrelationsMatchAnIndependentPearson)
{
    // Reference values from Python's statistics.correlation over the same
    // histograms and the published Krumhansl-Kessler profiles.
    struct Case
    {
        const std::vector<int>* pitches;
        int tonic;
        bool minor;
        double expected;
    };
    const Case cases[] = {
        { &cMajorScale, 0, false, 0.901352411811 },   { &cMajorScale, 9, true, 0.756304583632 },
        { &cMajorScale, 5, false, 0.6125387869 },     { &cMajorArpeggio, 0, false, 0.833782800312 },
        { &cMajorArpeggio, 4, true, 0.760248203243 }, { &cMajorArpeggio, 7, false, 0.556490027984 },
        { &aHarmonicMinor, 9, true, 0.846552045422 }, { &aHarmonicMinor, 9, false, 0.550121190307 },
        { &aHarmonicMinor, 2, true, 0.419612130031 },
    };
    for (const auto& c : cases)
    {
        const auto h = histogramOf (quarters (*c.pitches));
        const auto& profile = c.minor ? minorKeyProfile() : majorKeyProfile();
        EXPECT_NEAR (keyProfileCorrelation (h, profile, c.tonic), c.expected, 1e-9) << c.tonic;
        EXPECT_NEAR (melodyKeyCorrelation (profile, h, c.tonic + 36), c.expected, 1e-9);
        EXPECT_NEAR (melodyKeyCorrelation (profile, h, c.tonic - 24), c.expected, 1e-9);
    }

    PitchClassHistogram flat;
    flat.fill (3.0);
    EXPECT_EQ (keyProfileCorrelation (flat, majorKeyProfile(), 4), 0.0);
    EXPECT_EQ (keyProfileCorrelation (PitchClassHistogram{}, minorKeyProfile(), 0), 0.0);
    EXPECT_DOUBLE_EQ (majorKeyProfile()[0], 6.35);
    EXPECT_DOUBLE_EQ (minorKeyProfile()[0], 6.33);
}

TEST (KeyDetection, DetectKeyOnUnambiguousFixtures)
{
    EXPECT_EQ (detectKey (Melody{}), 0);
    EXPECT_EQ (detectKey (quarters (cMajorScale)), 0);
    EXPECT_EQ (detectKey (quarters (cMajorArpeggio)), 0);
    EXPECT_EQ (detectKey (quarters (aHarmonicMinor)), 9);
    EXPECT_EQ (detectKey (quarters ({ 67, 69, 71, 72, 74, 76, 78, 79 })), 7); // G major
    // A zero-length note still weighs 1.
    EXPECT_EQ (detectKey (melodyOf ({ { 62, 0 } })), detectKey (melodyOf ({ { 62, 1 } })));
}

TEST (KeyDetection, NearTiesGoToTheStatedKeyThenToTheEnding)
{
    // F, A, C and G only: A minor correlates best, F major within a tenth.
    const auto song = quarters ({ 65, 69, 72, 72, 65, 69, 72, 72, 69, 67, 65, 67, 69, 69, 69, 69, 65 });
    struct Case
    {
        std::vector<int> extra; // notes appended after the song
        int stated;
        int tonic;
    };
    const Case cases[] = {
        { {}, -1, 5 },     // ends on F
        { {}, 9, 9 },      // a stated A minor is as near
        { { 69 }, -1, 9 }, // ending on A keeps A
        { {}, 1, 5 },      // a stated key far from the notes is ignored
    };
    for (const auto& c : cases)
    {
        auto m = song;
        for (int pitch : c.extra)
        {
            Note n = m.notes.back();
            n.start += 480;
            n.pitch = pitch;
            m.notes.push_back (n);
        }
        EXPECT_EQ (detectKey (m, c.stated), c.tonic) << c.stated;
    }
    // A clear key stays whatever the ending.
    EXPECT_EQ (detectKey (quarters ({ 60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 62 })), 0);
}

TEST (KeyDetection, DetectScaleType)
{
    EXPECT_EQ (detectScaleType (quarters ({ 60, 62, 64, 67, 69, 72 }, 0)), 3); // fewest degrees wins ties
    EXPECT_EQ (detectScaleType (quarters (cMajorScale, 0)), 0);
    EXPECT_EQ (detectScaleType (quarters (aHarmonicMinor, 9)), 2);
    EXPECT_EQ (detectScaleType (quarters ({ 69, 71, 72, 74, 76, 77, 79, 81 }, 9)), 1);
    EXPECT_EQ (detectScaleType (quarters ({ 62, 64, 65, 67, 69, 71, 72, 74 }, 2)), 5); // Dorian
    EXPECT_EQ (detectScaleType (quarters ({ 64, 65, 67, 69, 71, 72, 74, 76 }, 4)), 8); // Phrygian
    // Without a root the tonic is C: a D Dorian line reads as C major.
    EXPECT_EQ (detectScaleType (quarters ({ 62, 64, 65, 67, 69, 71, 72, 74 }, -1)), 0);
    Melody none;
    none.scale = 11;
    EXPECT_EQ (detectScaleType (none), 11);
    // Types 9..12 are never chosen: an A melodic-minor line is Dorian on A.
    EXPECT_NE (detectScaleType (quarters ({ 69, 71, 72, 74, 76, 78, 80, 81 }, 9)), 9);
}

TEST (KeyDetection, RefineModalScaleGoesToTheRelativeKeyThatFitsBetter)
{
    // Reference correlations (Python): A minor 0.836 against C major 0.267.
    auto leaningOnA = melodyOf ({ { 62, 480 },
                                  { 64, 480 },
                                  { 65, 480 },
                                  { 67, 480 },
                                  { 69, 960 },
                                  { 72, 480 },
                                  { 76, 480 },
                                  { 69, 480 },
                                  { 71, 240 },
                                  { 72, 240 },
                                  { 69, 960 } },
                                2, 5);
    refineModalScale (leaningOnA);
    EXPECT_EQ (leaningOnA.root, 9);
    EXPECT_EQ (leaningOnA.scale, 1);

    // C major 0.785 against A minor 0.456.
    auto leaningOnC = melodyOf (
        { { 62, 480 }, { 60, 960 }, { 64, 480 }, { 67, 960 }, { 65, 240 }, { 64, 240 }, { 62, 480 }, { 60, 1920 } }, 2,
        5);
    refineModalScale (leaningOnC);
    EXPECT_EQ (leaningOnC.root, 0);
    EXPECT_EQ (leaningOnC.scale, 0);

    for (const int mode : { 5, 6, 7, 8 })
    {
        auto m = quarters (cMajorScale, -1, mode);
        refineModalScale (m);
        EXPECT_TRUE (m.scale == 0 || m.scale == 1) << mode;
        EXPECT_GE (m.root, 0) << mode;
    }
    for (const int other : { 0, 1, 2, 3, 4, 9, 10, 11, 12 })
    {
        auto m = quarters (cMajorScale, 2, other);
        const auto before = m;
        refineModalScale (m);
        EXPECT_EQ (m, before) << other;
    }
    Melody empty;
    empty.scale = 5;
    refineModalScale (empty);
    EXPECT_EQ (empty.scale, 5);
}

TEST (KeyDetection, PhraseScaleFit)
{
    const auto m = quarters ({ 60, 62, 64, 66, 67, 69, 71, 72 }, 0, 0); // F# is outside C major
    const int bar = 1920;
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 0, 0, 2, 0, 1), 7.0 / 8.0);
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 0, 0, 1, 0, 1), 3.0 / 4.0);
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 0, 1, 2, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 0, 5, 9, 0, 1), 1.0); // no notes in range
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, NoteList{}, bar, 0, 0, 2, 0, 1), 1.0);
    // D major (key offset 2) holds every note but the C's.
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 0, 0, 2, 2, 1), 6.0 / 8.0);
    EXPECT_DOUBLE_EQ (phraseScaleFit (m, m.notes, bar, 10, 0, 2, 4, 1), 6.0 / 8.0);

    // Mode change 2 on a melodic-minor melody judges against major.
    auto melodic = quarters ({ 60, 62, 64, 65, 67, 69, 71, 72 }, 0, 9);
    EXPECT_DOUBLE_EQ (phraseScaleFit (melodic, melodic.notes, bar, 0, 0, 2, 0, 2), 1.0);
    EXPECT_DOUBLE_EQ (phraseScaleFit (melodic, melodic.notes, bar, 0, 0, 2, 0, 1), 7.0 / 8.0);
    // Blues has no parallel and keeps its own scale.
    auto blues = quarters ({ 60, 63, 65, 66, 67, 70 }, 0, 10);
    EXPECT_DOUBLE_EQ (phraseScaleFit (blues, blues.notes, bar, 0, 0, 2, 0, 2), 1.0);
}
