/*
 * Checks the piano part that the chord writers produce for each style. Each test builds chords and
 * a one- or two-section plan, runs them through the piano helper and compares starts, lengths or
 * pitch classes with tables. The cases cover which styles play at all, what is left of a figure
 * under a short chord, and how section level, bar number and chord kind change the notes.
 */
#include "form/BarMap.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/ChordWriterRun.h"
#include "orchestration/writer/PitchPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using cantabel::test::chordOf;
using cantabel::test::lengthsOf;
using cantabel::test::pitchClassesOf;
using cantabel::test::planOf;
using cantabel::test::runChordWriters;
using cantabel::test::scaleMelody;
using cantabel::test::startsOf;

namespace
{
using Ints = std::vector<int>;

// Runs the chord writers and keeps part 10, the piano. The metre is set on the melody, which is
// how a case asks for 2/4.
NoteList piano (Style style, const ChordList& chords, const FormPlan& plan, int num = 4, int den = 4)
{
    Melody m = scaleMelody (16);
    m.timeNum = num;
    m.timeDen = den;
    return runChordWriters (m, chords, style, plan)[10];
}

// Drops order and octave doublings, for cases where only the pitch classes present matter.
std::set<int> distinct (const Ints& v)
{
    return { v.begin(), v.end() };
}
} // namespace

TEST (PianoTextures, PlaysInItsStylesOnly)
{
    const FormPlan plan = planOf ({ { 4, 1 }, { 4, 2 } });
    const BarMap map = buildBarMap (plan, 480, 4, 4);
    ChordList chords;
    // Steps of a fourth give eight different roots, 0, 5, 10, 3, 8, 1, 6 and 11, with bars 1, 4
    // and 7 minor, so the range check below meets varied chords.
    for (size_t b = 0; b < map.barStarts.size(); ++b)
        chords.push_back (chordOf ((int) (b * 5) % 12, b % 3 == 1, map.barStarts[b], 1920));
    const std::set<int> withPiano{ 2, 3, 4, 7, 10, 12, 15, 16, 17, 18, 19, 20, 21 };
    const auto range = partCatalogue()[10];
    for (Style style = 0; style < styleCount; ++style)
    {
        const auto notes = piano (style, chords, plan);
        // Compares two truth values, so it fails both when a listed style is silent and when an
        // unlisted one plays.
        EXPECT_EQ (!notes.empty(), withPiano.count (style) == 1) << style;
        for (const auto& n : notes)
        {
            EXPECT_GE (n.pitch, range.lowNote) << style;
            EXPECT_LE (n.pitch, range.highNote) << style;
            EXPECT_EQ (n.part, 10);
            EXPECT_EQ (n.articulation, 0);
            const Chord* c = chordAtTick (chords, n.start);
            ASSERT_NE (c, nullptr);
            // A note may ring up to the end of the chord it starts under, but not into the next.
            EXPECT_LE (n.start + n.length, c->start + c->length) << style;
        }
    }
}

TEST (PianoTextures, ShortChordsKeepTheFiguresThatFit)
{
    struct Case
    {
        Style style;
        int length;
        int num;
        Ints starts;
        Ints lengths;
    };
    // Starts and lengths pair up by index, and equal starts are notes struck together: style 17
    // plays two at 0 and two at 720. Empty lists mean that no part of the figure fits into 200
    // ticks.
    const Case cases[] = {
        // The montuno in 2/4: the hits at 0, 360 and 720, each in two octaves.
        { 21, 960, 2, { 0, 0, 360, 360, 720, 720 }, { 200, 200, 200, 200, 200, 200 } },
        { 4, 200, 4, {}, {} },
        { 7, 200, 4, {}, {} },
        { 10, 200, 4, {}, {} },
        { 15, 200, 4, { 0 }, { 100 } }, // the left hand's root alone
        { 17, 960, 4, { 0, 0, 720, 720 }, { 240, 240, 240, 240 } },
        { 20, 960, 4, { 240, 240, 720, 720 }, { 110, 110, 110, 110 } },
    };
    for (const auto& c : cases)
    {
        const auto notes = piano (c.style, { chordOf (0, 0, c.length) }, planOf ({ { 1, 1 } }), c.num, 4);
        EXPECT_EQ (startsOf (notes), c.starts) << c.style;
        EXPECT_EQ (lengthsOf (notes), c.lengths) << c.style;
    }
}

TEST (PianoTextures, RomanticArpeggioByLevel)
{
    struct Case
    {
        int level;
        Ints starts;
        Ints lengths;
    };
    // Notes overlap the next by 40 ticks, 280 against a step of 240 and 160 against 120. The last
    // is cut at the chord's end: 960 - 720 = 240 and 960 - 840 = 120.
    const Case cases[] = {
        { 1, { 0, 240, 480, 720 }, { 280, 280, 280, 240 } },
        { 2, { 0, 120, 240, 360, 480, 600, 720, 840 }, { 160, 160, 160, 160, 160, 160, 160, 120 } },
        { 0, { 0, 0, 0 }, { 960, 960, 960 } }, // the block of root, third and fifth
    };
    for (const auto& c : cases)
    {
        const auto notes = piano (2, { chordOf (0, 0, 960) }, planOf ({ { 1, c.level } }));
        EXPECT_EQ (startsOf (notes), c.starts) << c.level;
        EXPECT_EQ (lengthsOf (notes), c.lengths) << c.level;
        if (c.level == 1) // root, fifth, root, third, rising from 45 by fours
            EXPECT_EQ (pitchClassesOf (notes), (Ints{ 0, 7, 0, 4 }));
        if (c.level == 0)
            EXPECT_EQ (distinct (pitchClassesOf (notes)), (std::set<int>{ 0, 4, 7 }));
    }
}

TEST (PianoTextures, ImpressionistSecondFigureInOddBars)
{
    const FormPlan plan = planOf ({ { 4, 1 } });
    ChordList chords;
    for (int b = 0; b < 4; ++b)
        chords.push_back (chordOf (0, b * 1920, 1920));
    const auto notes = piano (3, chords, plan);
    for (int b = 0; b < 4; ++b)
    {
        // Adding the comparisons counts the notes that start on the bar and those that start half
        // a bar later. Bars count from 0, so the second figure is due in bars 1 and 3.
        int first = 0, second = 0;
        for (const auto& n : notes)
        {
            first += n.start == b * 1920;
            second += n.start == b * 1920 + 960;
        }
        EXPECT_EQ (first, 4) << b; // root, third, fifth and ninth
        EXPECT_EQ (second, b % 2 == 1 ? 3 : 0) << b;
    }
}

TEST (PianoTextures, JazzShellsAndThirteenths)
{
    Chord dominant = chordOf (7, 0, 1920);
    dominant.seventh = dominant.dominant = true;
    // Copied after the flags are set, so the two G chords differ in kind alone.
    Chord thirteenth = dominant;
    thirteenth.kind = 5;
    Chord triad = chordOf (0, 0, 1920); // a minor seventh above the root
    struct Case
    {
        Chord chord;
        std::set<int> classes;
        size_t notes;
    };
    // Over G the shell is the third and seventh, 11 and 5, without root or fifth. Kind 5 adds the
    // ninth and thirteenth, 9 and 4, which doubles the count from 4 to 8.
    const Case cases[] = {
        { dominant, { 11, 5 }, 4 },
        { thirteenth, { 11, 5, 9, 4 }, 8 },
        { triad, { 4, 10 }, 4 },
    };
    // Both styles must meet the same table, so a change to the voicing of one shows up here.
    for (Style style : { 17, 18 })
        for (const auto& c : cases)
        {
            const auto notes = piano (style, { c.chord }, planOf ({ { 1, 1 } }));
            EXPECT_EQ (notes.size(), c.notes) << style;
            EXPECT_EQ (distinct (pitchClassesOf (notes)), c.classes) << style;
        }
}
