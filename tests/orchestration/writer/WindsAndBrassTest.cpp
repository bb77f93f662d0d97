#include "WriterStateFixture.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartWriter.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::pitchesOf;
using cantabel::test::planOf;
using cantabel::test::scaleMelody;
using cantabel::test::tonicDominantBars;
using cantabel::test::writerStateFor;

namespace
{
// The frame with only the wind and brass writers in it.
std::vector<NoteList> windsAndBrass (Style style, const FormPlan& plan, const ChordList& chords)
{
    PartWriterSteps steps;
    steps.winds = writeWindsAndHorns;
    steps.brass = writeBrassAndHarpArpeggio;
    // The line an octave above middle C leaves the jazz trumpets room below it.
    Melody line = scaleMelody (4 * (int) buildBarMap (plan, 480, 4, 4).barStarts.size());
    for (auto& n : line.notes)
        n.pitch += 12;
    return orchestratePartsWith (line, chords, style, 0, plan, defaultPercussionMap(), {}, steps);
}

} // namespace

TEST (WindsAndBrass, EveryStyleWritesItsPartsInsideTheirRanges)
{
    // Quiet, normal and loud sections of two bars each.
    const FormPlan plan = planOf ({ { 2, 0 }, { 2, 1 }, { 2, 2 } });
    const ChordList chords = tonicDominantBars (plan);
    using Parts = std::set<int>;
    const Parts plain{ 0, 1, 3, 4, 5, 6, 9 };
    const Parts expected[] = {
        plain,                // 0: trumpets and trombones only when loud, the harp always
        { 0, 1, 3, 4, 5, 6 }, // 1: the horn pedal, loud trumpets on it
        plain,                // 2
        plain,                // 3
        { 0, 1, 3, 4, 5, 6 }, // 4: film horns and brass
        { 0, 3, 5, 6 },       // 5
        { 0, 3, 5, 6 },       // 6
        { 0, 4, 5, 6 },       // 7
        { 0, 1, 3, 4, 5, 6 }, // 8
        { 0, 3, 4, 5, 6 },    // 9
        { 0, 1, 4, 5, 6 },    // 10
        { 0, 1, 3, 5, 6 },    // 11
        plain,
        plain,
        plain,
        plain,
        plain,
        plain, // 17: the close brass voicing
        plain,
        plain,
        plain,
        plain,
        plain,
    };
    static_assert (std::size (expected) == styleCount);
    const auto catalogue = partCatalogue();
    for (Style style = 0; style < styleCount; ++style)
    {
        const auto parts = windsAndBrass (style, plan, chords);
        Parts written;
        for (int p = 0; p < 45; ++p)
        {
            if (p == 16 || parts[(size_t) p].empty())
                continue;
            written.insert (p);
            for (const auto& n : parts[(size_t) p])
            {
                EXPECT_GE (n.pitch, catalogue[(size_t) p].lowNote) << "style " << style << " part " << p;
                EXPECT_LE (n.pitch, catalogue[(size_t) p].highNote) << "style " << style << " part " << p;
                EXPECT_EQ (n.part, p);
                EXPECT_EQ (n.articulation, 0);
            }
        }
        EXPECT_EQ (written, expected[style]) << "style " << style;
    }
}

TEST (WindsAndBrass, VienneseHornPedalTiesOverChordsThatHoldItAndStops)
{
    // C and F hold the tonic, D minor neither tonic nor dominant, then C again.
    const FormPlan plan = planOf ({ { 4, 1 } });
    const ChordList chords{ chordOf (0, 0, 1920), chordOf (5, 1920, 1920), chordOf (2, true, 3840, 1920),
                            chordOf (0, 5760, 1920) };
    const auto parts = windsAndBrass (1, plan, chords);
    struct Expected
    {
        int pitch, start, length;
    };
    const Expected horns[] = { { 48, 0, 3840 }, { 60, 0, 3840 }, { 48, 5760, 1920 }, { 60, 5760, 1920 } };
    ASSERT_EQ (parts[4].size(), std::size (horns));
    for (size_t i = 0; i < parts[4].size(); ++i)
    {
        EXPECT_EQ (parts[4][i].pitch, horns[i].pitch) << i;
        EXPECT_EQ (parts[4][i].start, horns[i].start) << i;
        EXPECT_EQ (parts[4][i].length, horns[i].length) << i; // survives the clipping at 1920
        EXPECT_EQ (parts[4][i].velocity, 66) << i;
    }
    // Even bars: bassoon root, flute top and oboe fifth, a beat long.
    EXPECT_EQ (pitchesOf (parts[3]), (std::vector<int>{ 48, 50 }));
    EXPECT_EQ (pitchesOf (parts[0]), (std::vector<int>{ 84, 74 }));
    EXPECT_EQ (pitchesOf (parts[1]), (std::vector<int>{ 79, 81 }));
    EXPECT_TRUE (parts[5].empty());

    // Loud: the pedal at 84 with its oboe two octaves up, the trumpets on the
    // pedal class and the trombone root at each bar start; under D minor
    // (no pedal) the even bar's oboe fifth instead.
    const auto loud = windsAndBrass (1, planOf ({ { 4, 2 } }), chords);
    ASSERT_GE (loud[4].size(), 2u);
    EXPECT_EQ (loud[4][0].velocity, 84);
    EXPECT_EQ (loud[4][0].length, 3840);
    EXPECT_EQ (pitchesOf (loud[1]), (std::vector<int>{ 72, 72, 81, 72 }));
    EXPECT_EQ (pitchesOf (loud[5]), (std::vector<int>{ 72, 72, 72 }));
    EXPECT_EQ (pitchesOf (loud[6]), (std::vector<int>{ 48, 53, 50, 48 }));

    // Quiet: no pedal; the even bars' horn takes the first chord tone on
    // the tonic triad: E under C, none under D minor.
    const auto quiet = windsAndBrass (1, planOf ({ { 4, 0 } }), chords);
    EXPECT_EQ (pitchesOf (quiet[4]), (std::vector<int>{ 64 }));
}

TEST (WindsAndBrass, NocturneWindsRestInQuietSections)
{
    const FormPlan quiet = planOf ({ { 4, 0 } });
    const auto parts = windsAndBrass (10, quiet, tonicDominantBars (quiet));
    for (int p = 0; p <= 9; ++p)
        EXPECT_TRUE (parts[(size_t) p].empty()) << p;
    const FormPlan normal = planOf ({ { 4, 1 } });
    const auto playing = windsAndBrass (10, normal, tonicDominantBars (normal));
    EXPECT_EQ (playing[4].size(), 4u);
    EXPECT_EQ (playing[0].size(), 4u);
}

TEST (WindsAndBrass, JazzCloseBrassStaysUnderTheMelody)
{
    Chord major7 = chordOf (0, 0, 1920);
    major7.seventh = true;
    auto s = writerStateFor (17, planOf ({ { 1, 2 } }), { major7 }, { noteOf (72, 0, 1920) });
    writeBrassAndHarpArpeggio (s, chordContextAt (s, 0));
    // 71 is a semitone under the melody: the first trumpet takes G, the
    // second the next tone clear of it.
    EXPECT_EQ (pitchesOf (s.parts[5]), (std::vector<int>{ 67, 64 }));
    EXPECT_EQ (s.parts[5][0].velocity, 96);
    EXPECT_EQ (s.parts[5][1].velocity, 92);
    EXPECT_EQ (pitchesOf (s.parts[6]), (std::vector<int>{ 59, 52 }));
    // The harp climbs through all four tones of the seventh chord.
    EXPECT_EQ (pitchesOf (s.parts[9]), (std::vector<int>{ 60, 64, 67, 71 }));

    // A quiet chord: no brass, the harp still plays.
    auto q = writerStateFor (17, planOf ({ { 1, 1 } }), { major7 }, { noteOf (72, 0, 1920) });
    writeBrassAndHarpArpeggio (q, chordContextAt (q, 0));
    EXPECT_TRUE (q.parts[5].empty());
    EXPECT_TRUE (q.parts[6].empty());
    EXPECT_EQ (q.parts[9].size(), 4u);
}

TEST (WindsAndBrass, TriadArpeggioRepeatsTheRootOnItsFourthNote)
{
    auto s = writerStateFor (2, planOf ({ { 1, 1 } }), { chordOf (0, 0, 1920) }, { noteOf (76, 0, 1920) });
    writeHarpArpeggio (s, chordContextAt (s, 0));
    ASSERT_EQ (s.parts[9].size(), 4u);
    const int pitches[] = { 60, 64, 67, 72 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.parts[9][(size_t) i].pitch, pitches[i]);
        EXPECT_EQ (s.parts[9][(size_t) i].start, i * 480);
        EXPECT_EQ (s.parts[9][(size_t) i].length, 480);
        EXPECT_EQ (s.parts[9][(size_t) i].velocity, 70);
    }
}

TEST (WindsAndBrass, ImpressionistSeventhTopsTheFlutes)
{
    Chord seventh = chordOf (0, 0, 1920);
    seventh.seventh = true;
    for (Style style : { 2, 3 })
    {
        auto s = writerStateFor (style, planOf ({ { 1, 1 } }), { seventh }, { noteOf (76, 0, 1920) });
        const auto c = chordContextAt (s, 0);
        EXPECT_EQ (topPitchClass (style, c.chord, c.tones), style == 3 ? 11 : 0);
        writeWindsAndHorns (s, c);
        ASSERT_EQ (s.parts[0].size(), 1u);
        EXPECT_EQ (s.parts[0][0].pitch, style == 3 ? 83 : 84);
    }
}

TEST (WindsAndBrass, ChordsWithoutLengthLeaveNoEmptyNotes)
{
    // At one tick per quarter a chord may have no length at all; the horn
    // pedal, kept out of the clipping, must not write one. Here a G chord
    // without length between C and F: a new pedal class the next chord lacks.
    const FormPlan plan = planOf ({ { 2, 1 }, { 2, 2 } });
    const ChordList chords{ chordOf (0, 0, 1920), chordOf (7, 1920, 0), chordOf (5, 1920, 1920),
                            chordOf (0, 3840, 1920), chordOf (7, 5760, 1920) };
    for (Style style = 0; style < styleCount; ++style)
        EXPECT_EQ (noteInvariantViolation (windsAndBrass (style, plan, chords)), "") << style;
}
