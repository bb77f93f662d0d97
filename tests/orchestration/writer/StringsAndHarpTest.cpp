#include "form/BarMap.h"
#include "form/ScaleType.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/ChordWriterRun.h"
#include "orchestration/writer/PitchPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using cantabel::test::chordOf;
using cantabel::test::lengthsOf;
using cantabel::test::pitchClassesOf;
using cantabel::test::planOf;
using cantabel::test::runChordWriters;
using cantabel::test::scaleMelody;
using cantabel::test::startsOf;
using cantabel::test::velocitiesOf;

namespace
{
using Ints = std::vector<int>;

std::vector<NoteList> strings (Style style, const ChordList& chords, const FormPlan& plan)
{
    return runChordWriters (scaleMelody (16), chords, style, plan);
}

// A progression with a seventh, a minor chord, a pedal and a slash chord,
// one chord per bar of the plan (the last two bars split in halves).
ChordList progressionFor (const FormPlan& plan)
{
    const BarMap map = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    const int roots[] = { 0, 5, 7, 9, 2, 7, 0, 4 };
    for (size_t b = 0; b < map.barStarts.size(); ++b)
    {
        Chord c = chordOf (roots[b % 8], b % 8 == 3 || b % 8 == 4, map.barStarts[b], map.barLengths[b]);
        c.seventh = c.dominant = b % 8 == 5;
        if (b % 8 == 6)
            c.pedal = 7;
        if (b % 8 == 7)
            c.bass = 7;
        if (b + 2 >= map.barStarts.size())
        {
            c.length /= 2;
            chords.push_back (c);
            c.start += c.length;
            c.root = (c.root + 7) % 12;
        }
        chords.push_back (c);
    }
    return chords;
}
} // namespace

TEST (StringsAndHarp, AlbertiStepsFollowTheChordLength)
{
    struct Case
    {
        int length;
        Ints classes; // root, fifth, third, fifth ... of C
    };
    const Case cases[] = { { 240, { 0 } }, { 1920, { 0, 7, 4, 7, 0, 7, 4, 7 } }, { 100, { 0 } } };
    for (const auto& c : cases)
    {
        const auto parts = strings (1, { chordOf (0, 0, c.length) }, planOf ({ { 1, 1 } }));
        for (int part : { 12, 13, 9 })
        {
            EXPECT_EQ (pitchClassesOf (parts[(size_t) part]), c.classes) << c.length << " part " << part;
            const Ints starts = startsOf (parts[(size_t) part]);
            for (size_t i = 0; i < starts.size(); ++i)
                EXPECT_EQ (starts[i], (int) i * 240);
        }
        EXPECT_EQ (lengthsOf (parts[12]).front(), std::min (c.length, 210));
        // Cellos and basses: the voicing's bass for half the chord, at most 420 ticks.
        EXPECT_EQ (lengthsOf (parts[14]), Ints{ std::min (c.length / 2, 420) }) << c.length;
        EXPECT_EQ (lengthsOf (parts[15]), Ints{ std::min (c.length / 2, 420) }) << c.length;
        EXPECT_EQ (parts[11].size(), 1u);
    }
}

TEST (StringsAndHarp, MarchUnderAHalfBarChord)
{
    const auto parts = strings (9, { chordOf (0, 0, 960), chordOf (7, 960, 960) }, planOf ({ { 1, 1 } }));
    EXPECT_EQ (startsOf (parts[14]), (Ints{ 0, 480, 960, 1440 }));
    EXPECT_EQ (velocitiesOf (parts[14]), (Ints{ 96, 92, 96, 92 }));
    EXPECT_EQ (startsOf (parts[12]), (Ints{ 240, 1200 }));
    EXPECT_EQ (startsOf (parts[13]), (Ints{ 720, 1680 }));
    EXPECT_EQ (lengthsOf (parts[13]), (Ints{ 240, 240 })); // 300 cut at the chord's end
    EXPECT_EQ (pitchClassesOf (parts[12]), (Ints{ 4, 11 }));
    EXPECT_EQ (startsOf (parts[9]), (Ints{ 0, 960 }));
    EXPECT_EQ (startsOf (parts[15]), (Ints{ 0, 960 }));
}

TEST (StringsAndHarp, FilmOstinatoThinsOutAtLevelZero)
{
    struct Case
    {
        int level;
        Ints violinSteps; // sixteenths of the bar that sound in violins II
        Ints violaSteps;
        int violaLength;
    };
    // In 4/4 a cell starts on every beat; at level 0 only its even steps
    // sound, and the violas hold its first step.
    const Case cases[] = {
        { 0, { 0, 2, 4, 6, 8, 10, 12, 14 }, { 0, 4, 8, 12 }, 480 },
        { 1, {}, { 0, 2, 4, 6, 8, 10, 12, 14 }, 180 },
    };
    for (const auto& c : cases)
    {
        const auto parts = strings (4, { chordOf (0, 0, 1920), chordOf (5, 1920, 1920) }, planOf ({ { 2, c.level } }));
        Ints violin, viola;
        for (const auto& n : parts[12])
            if (n.start < 1920)
                violin.push_back (n.start / 120);
        for (const auto& n : parts[13])
            if (n.start < 1920)
            {
                viola.push_back (n.start / 120);
                EXPECT_EQ (n.length, c.violaLength) << c.level;
            }
        if (c.level == 0)
            EXPECT_EQ (violin, c.violinSteps);
        else // every step but a skipped cell's second
            for (int step = 0; step < 16; ++step)
                EXPECT_TRUE (step % 4 == 1 || std::find (violin.begin(), violin.end(), step) != violin.end()) << step;
        EXPECT_EQ (viola, c.violaSteps) << c.level;
        // The figure keeps to the scale of C major and to its windows.
        for (const auto& n : parts[12])
        {
            EXPECT_TRUE (isScaleTone (scaleIntervals (0), 0, n.pitch)) << n.pitch;
            EXPECT_GE (n.pitch, 58);
            EXPECT_LE (n.pitch, 84);
        }
        for (const auto& n : parts[13])
        {
            EXPECT_GE (n.pitch, 52);
            EXPECT_LE (n.pitch, 76);
        }
    }
}

TEST (StringsAndHarp, FilmBassPulsesUnlessThereIsAPedal)
{
    ChordList chords{ chordOf (0, 0, 1920), chordOf (0, 1920, 1920) };
    chords[1].pedal = 0;
    const auto parts = strings (4, chords, planOf ({ { 2, 1 } }));
    NoteList pulses;
    for (const auto& n : parts[15])
        if (n.start < 1920)
            pulses.push_back (n);
    EXPECT_EQ (startsOf (pulses), (Ints{ 0, 240, 480, 720, 960, 1200, 1440, 1680 }));
    EXPECT_EQ (lengthsOf (pulses), Ints (8, 120));
    // 88 plus three fifths of the accent: downbeat, off-beat, beat, ..., middle.
    EXPECT_EQ (velocitiesOf (pulses), (Ints{ 94, 85, 88, 85, 91, 85, 88, 85 }));
    // Two cello notes a pulse, a fifth or an octave apart.
    int cellos = 0;
    for (const auto& n : parts[14])
        cellos += n.start < 1920;
    EXPECT_EQ (cellos, 16);
    ASSERT_GE (parts[14].size(), 2u);
    const int gap = parts[14][1].pitch - parts[14][0].pitch;
    EXPECT_TRUE (gap == 7 || gap == 12) << gap;
    // Under the pedal: one held bass, and the cello's fifth in the first section.
    EXPECT_EQ (startsOf (parts[15]).back(), 1920);
    EXPECT_EQ (lengthsOf (parts[15]).back(), 1920);
    EXPECT_EQ (parts[14].back().pitch - parts[14][parts[14].size() - 2].pitch, 7);
}

TEST (StringsAndHarp, WalkingBassStepsByFourSemitonesAtMost)
{
    const FormPlan plan = planOf ({ { 16, 1 } }); // one section: C major throughout
    const BarMap map = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    const std::pair<int, bool> degrees[] = { { 0, false }, { 9, true },  { 2, true },  { 7, false },
                                             { 4, true },  { 5, false }, { 11, true }, { 0, false } };
    for (size_t b = 0; b + 1 < map.barStarts.size(); b += 2) // two bars a chord: four half notes
    {
        const auto [root, minor] = degrees[b / 2 % 8];
        chords.push_back (chordOf (root, minor, map.barStarts[b], 3840));
        chords.back().fifthInterval = root == 11 ? 6 : 7;
    }
    const auto parts = strings (5, chords, plan);
    const auto& walk = parts[14];
    ASSERT_EQ (walk.size(), chords.size() * 4);
    for (size_t i = 0; i < walk.size(); ++i)
    {
        EXPECT_GE (walk[i].pitch, 36);
        EXPECT_LE (walk[i].pitch, 60);
        EXPECT_EQ (walk[i].length, 864); // nine tenths of a half note
        EXPECT_EQ (walk[i].velocity, i % 4 == 0 ? 88 : 80);
        const Chord& c = chords[i / 4];
        if (i % 4 == 0) // each chord's walk starts on its bass
            EXPECT_TRUE (isChordMember (c, walk[i].pitch)) << i;
        else
        {
            EXPECT_TRUE (isRootOrScaleTone (scaleIntervals (0), c, 0, walk[i].pitch)) << i;
            EXPECT_LE (std::abs (walk[i].pitch - walk[i - 1].pitch), 4) << i;
        }
    }
}

TEST (StringsAndHarp, TrailerOstinatoSwitchesToSixteenthsHalfwayThroughTheLastLoudSection)
{
    struct Case
    {
        int loudBars;
        int firstSixteenthBar; // counted from the loud section's first bar
    };
    for (const auto& c : { Case{ 8, 4 }, Case{ 7, 3 } })
    {
        const FormPlan plan = planOf ({ { 2, 1 }, { c.loudBars, 2 } });
        const BarMap map = buildBarMap (plan, 480, 4, 4);
        ChordList chords;
        for (size_t b = 0; b < map.barStarts.size(); ++b)
            chords.push_back (chordOf (0, map.barStarts[b], 1920));
        const auto parts = strings (8, chords, plan);
        for (size_t b = 0; b < map.barStarts.size(); ++b)
        {
            int count = 0;
            for (const auto& n : parts[12])
                count += n.start >= map.barStarts[b] && n.start < map.barStarts[b] + 1920;
            const bool sixteenths = (int) b >= 2 + c.firstSixteenthBar;
            EXPECT_EQ (count, sixteenths ? 16 : 8) << c.loudBars << " bar " << b;
        }
    }
}

TEST (StringsAndHarp, ImpressionistViolinsTakeTheSeventh)
{
    Chord seventh = chordOf (7, 0, 1920);
    seventh.seventh = seventh.dominant = true;
    for (Style style : { 2, 3 })
    {
        const auto parts = strings (style, { seventh, chordOf (0, 1920, 1920) }, planOf ({ { 2, 1 } }));
        EXPECT_EQ (pitchClassesOf (parts[11]), (Ints{ style == 3 ? 5 : 7, 0 })) << style;
    }
}

TEST (StringsAndHarp, EveryStyleKeepsItsPartsInRangeOnChordTones)
{
    const FormPlan plan = planOf ({ { 4, 0 }, { 8, 1 }, { 8, 2 } });
    const ChordList chords = progressionFor (plan);
    const auto catalogue = partCatalogue();
    for (Style style = 1; style < styleCount; ++style)
    {
        const auto parts = strings (style, chords, plan);
        for (int part : { 9, 11, 12, 13, 14, 15 })
        {
            const bool harp = part == 9;
            const bool withHarp = style == 1 || (style >= 4 && style <= 11);
            EXPECT_EQ (parts[(size_t) part].empty(), harp && !withHarp) << style << " part " << part;
            // Scale figures: the film ostinato and its cello fifth, the walking bass.
            const bool figure = (style == 4 && part >= 12 && part <= 14) || (style == 5 && part == 14);
            for (const auto& n : parts[(size_t) part])
            {
                EXPECT_GE (n.pitch, catalogue[(size_t) part].lowNote) << style << " part " << part;
                EXPECT_LE (n.pitch, catalogue[(size_t) part].highNote) << style << " part " << part;
                const Chord* c = chordAtTick (chords, n.start);
                ASSERT_NE (c, nullptr);
                const auto t = chordTones (*c);
                const int pc = pitchClassOf (n.pitch);
                const bool member =
                    pc == t.root || pc == t.third || pc == t.fifth || pc == t.seventh || pc == chordBassPitchClass (*c);
                EXPECT_TRUE (figure || member)
                    << style << " part " << part << " pitch " << n.pitch << " at " << n.start;
                EXPECT_LT (n.start, c->start + c->length);
                // Notes end with their chord, except bass notes tied over a pedal.
                if (chordBassPitchClass (*c) < 0)
                    EXPECT_LE (n.start + n.length, c->start + c->length) << style << " part " << part;
            }
        }
    }
}

TEST (StringsAndHarp, BadChordsAndKeysKeepEveryNoteSound)
{
    // Chords of a few ticks, a zero-length chord, gaps, chords long after
    // the melody ends, key offsets outside 0..11 and a melody at the very
    // bottom of the keyboard (the chorale's voices would fall below note 0).
    FormPlan plan = planOf ({ { 2, 0 }, { 2, 2 }, { 4, 1 } });
    plan.sections[1].keyOffset = -13;
    plan.sections[2].keyOffset = 30;
    ChordList chords{ chordOf (0, 0, 3),       chordOf (7, 3, 1),       chordOf (5, 4, 0),     chordOf (2, 1000, 5),
                      chordOf (9, 4000, 2000), chordOf (4, 7000, 5000), chordOf (11, 13000, 2) };
    chords[4].seventh = chords[4].dominant = true;
    chords[5].bass = 40;
    chords[6].fifthInterval = 6;
    Melody low = scaleMelody (4);
    for (auto& n : low.notes)
        n.pitch = 2 + n.pitch % 12;
    for (const Melody& melody : { scaleMelody (4), low })
        for (Style style = 0; style < styleCount; ++style)
        {
            const auto parts = runChordWriters (melody, chords, style, plan, 11);
            EXPECT_EQ (noteInvariantViolation (parts), "") << style;
        }
}
