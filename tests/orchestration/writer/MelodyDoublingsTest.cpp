/*
 * Checks which parts writeMelodyDoublings fills, extends or replaces in each style, and at what
 * octave and velocity. A test builds a fresh writer state with the melody in parts[16], puts in
 * the notes that earlier writers would have left, runs the pass and reads the parts back. Those
 * source notes must be there before the call, because the clarinets, bass clarinet and tuba take
 * their lines from the violas, cellos and trombones. Bars are 4/4 at 480 ticks a quarter, so bar b
 * starts at b * 1920.
 */
#include "WriterStateFixture.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PitchPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;
using cantabel::test::startingIn;
using cantabel::test::tonicDominantBars;
using cantabel::test::writerStateFor;

namespace
{
// Quarter notes between 64 and 77, velocity 90, over the whole plan.
NoteList lineFor (const FormPlan& plan)
{
    const BarMap map = buildBarMap (plan, 480, 4, 4);
    NoteList line;
    // Steps of 3 modulo 14 visit all fourteen pitches from 64 to 77 before repeating: 64, 67, 70,
    // 73, 76, 65 and so on. The top note 77 first comes at i = 9, so a plan needs at least three
    // bars for the line to reach it.
    for (int i = 0; i < 4 * (int) map.barStarts.size(); ++i)
        line.push_back (noteOf (64 + (i * 3) % 14, i * 480, 480));
    return line;
}

PartWriterState stateFor (Style style, const FormPlan& plan)
{
    return writerStateFor (style, plan, tonicDominantBars (plan), lineFor (plan));
}

// The part plays the line shifted by the interval, note for note, at the velocity.
void expectLineShifted (const NoteList& part, const NoteList& line, int interval, int velocity, int partIndex)
{
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the calling test still goes on to its next case.
    ASSERT_EQ (part.size(), line.size()) << partIndex;
    for (size_t i = 0; i < part.size(); ++i)
    {
        EXPECT_EQ (part[i].pitch, line[i].pitch + interval) << partIndex << " note " << i;
        EXPECT_EQ (part[i].start, line[i].start) << partIndex;
        EXPECT_EQ (part[i].length, line[i].length) << partIndex;
        EXPECT_EQ (part[i].velocity, velocity) << partIndex;
        EXPECT_EQ (part[i].part, partIndex);
    }
}
} // namespace

TEST (MelodyDoublings, ViolinsICarryTheMelodyInEveryStyleButTheChorale)
{
    // Six bars with one section at each level, so the violins are checked in quiet, medium and
    // loud sections alike.
    const FormPlan plan = planOf ({ { 2, 0 }, { 2, 1 }, { 2, 2 } });
    for (Style style = 0; style < styleCount; ++style)
    {
        auto s = stateFor (style, plan);
        // A low phrase of its own after a rest: moved up an octave into 55..100.
        s.parts[16].push_back (noteOf (50, 6 * 1920 + 960, 480));
        // The main line ends at 6 * 1920, so the half-note rest before these two notes makes them
        // a phrase of their own. They are the only notes below 55 and go to 62 and 64, while the
        // main line must keep its octave.
        s.parts[16].push_back (noteOf (52, 6 * 1920 + 1440, 480));
        // Stands for what part 11 holds before the pass. The chorale must keep exactly this note;
        // in the other styles it must be gone, or the size check against the melody fails by one.
        const Note chordLoopNote = noteOf (90, 0, 1920, 11);
        s.parts[11] = { chordLoopNote };
        writeMelodyDoublings (s);
        if (style == 0)
        {
            EXPECT_EQ (s.parts[11], NoteList{ chordLoopNote });
            continue;
        }
        const NoteList& line = s.parts[16];
        ASSERT_EQ (s.parts[11].size(), line.size()) << style;
        for (size_t i = 0; i < line.size(); ++i)
        {
            const Note& v = s.parts[11][i];
            EXPECT_EQ (v.start, line[i].start);
            EXPECT_EQ (v.pitch, line[i].pitch + (line[i].pitch < 55 ? 12 : 0)) << style << " note " << i;
            EXPECT_EQ (v.velocity, 92);
            EXPECT_EQ (v.part, 11);
        }
    }
}

TEST (MelodyDoublings, LeadInstrumentsDoubleTheMelodyAtTheirOctave)
{
    const FormPlan plan = planOf ({ { 2, 1 }, { 2, 2 } });
    struct Case
    {
        Style style;
        int part, interval, velocity;
    };
    // The interval is one number for the whole part, so a range limit moves the complete phrase
    // and not single notes. Clarinets at -12 play 52 to 65, which just reaches their lowest note,
    // 52.
    const Case cases[] = {
        { 9, 5, 0, 98 },
        { 9, 0, 12, 88 },
        { 22, 5, 0, 98 },
        { 22, 0, 12, 88 },
        { 22, 19, 24, 80 },
        { 22, 42, 0, 94 },
        { 15, 39, 0, 96 },
        { 18, 37, -12, 94 },
        { 20, 36, 0, 96 },
        { 21, 5, 0, 98 },
        // Clarinets an octave under the melody outside quiet sections.
        { 1, 2, -12, 76 },
        { 13, 2, -12, 76 },
        { 9, 2, 0, 76 },
    };
    // The tenor saxophone's phrase reaches 77, above its 76: it goes down.
    for (const auto& c : cases)
    {
        auto s = stateFor (c.style, plan);
        writeMelodyDoublings (s);
        expectLineShifted (s.parts[(size_t) c.part], s.parts[16], c.interval, c.velocity, c.part);
    }
    // Styles without a lead doubling leave the flutes and trumpets to the chord loop.
    auto s = stateFor (4, plan);
    // A single held note in the trumpets shows that the pass neither clears nor adds to the part
    // when the style gives it no lead line.
    s.parts[5] = { noteOf (70, 0, 1920, 5) };
    writeMelodyDoublings (s);
    EXPECT_EQ (s.parts[5].size(), 1u);
    EXPECT_TRUE (s.parts[0].empty());
}

TEST (MelodyDoublings, JazzShoutChorusesGiveTheLaterOpeningSectionsToTheTrumpets)
{
    FormPlan plan;
    // The plan's name and the section names are set by hand because the choruses depend on the
    // form: of the three A sections, the second and the last change, while B does not.
    plan.name = "AABA";
    for (const char* name : { "A", "A", "B", "A" })
        plan.sections.push_back (makeSection (name, 2, 1, 0));
    auto s = stateFor (17, plan);
    // One whole note per bar makes kept and replaced sections easy to tell apart: a kept section
    // has two trumpet notes, a replaced one has the melody's eight quarters.
    for (int bar = 0; bar < 8; ++bar)
        s.parts[5].push_back (noteOf (70, bar * 1920, 1920, 5)); // the chord loop's trumpets
    writeMelodyDoublings (s);

    const int section = 2 * 1920;
    const auto trumpetsIn = [&] (int k) { return startingIn (s.parts[5], k * section, (k + 1) * section); };
    const auto lineIn = [&] (int k) { return startingIn (s.parts[16], k * section, (k + 1) * section); };
    // The first A and the B keep the trumpets they had. The second A takes the melody at velocity
    // 84 and the last A at 96, in both cases in place of the old notes and not on top of them.
    EXPECT_EQ (trumpetsIn (0), (NoteList{ noteOf (70, 0, 1920, 5), noteOf (70, 1920, 1920, 5) }));
    EXPECT_EQ (trumpetsIn (2).size(), 2u);
    expectLineShifted (trumpetsIn (1), lineIn (1), 0, 84, 5);
    expectLineShifted (trumpetsIn (3), lineIn (3), 0, 96, 5);
    // The alto saxophone rests in the last A only.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (startingIn (s.parts[36], k * section, (k + 1) * section).size(), 8u) << k;
    EXPECT_TRUE (startingIn (s.parts[36], 3 * section, 4 * section).empty());
}

TEST (MelodyDoublings, ClarinetsDoubleTheViolasInQuietSectionsAndTheChorale)
{
    const FormPlan plan = planOf ({ { 2, 0 }, { 2, 1 } });
    // A viola note below the clarinets' lowest note, one inside their range.
    const NoteList violas{ noteOf (48, 0, 960, 13), noteOf (60, 960, 960, 13), noteOf (48, 3840, 960, 13),
                           noteOf (62, 4800, 960, 13) };
    struct Case
    {
        Style style;
        std::vector<int> violaPitches; // in order of start, then the melody from bar 2 or none
        bool melodyFromBar2, melodyEverywhere;
    };
    // Viola notes are folded into the clarinets' range by octaves, so 48 becomes 60 while 60 and
    // 62 stay. In style 2 only the two notes before tick 3840, where the quiet section ends, are
    // taken.
    const Case cases[] = {
        { 0, { 60, 60, 60, 62 }, false, false }, // every viola note, never the melody
        { 2, { 60, 60 }, true, false },          // the quiet section's violas, then the melody
        { 9, {}, false, true },                  // the march: the melody only
    };
    for (const auto& c : cases)
    {
        auto s = stateFor (c.style, plan);
        s.parts[13] = violas;
        writeMelodyDoublings (s);
        std::vector<int> fromViolas;
        NoteList fromMelody;
        for (const auto& n : s.parts[2])
        {
            EXPECT_GE (n.pitch, 52);
            EXPECT_LE (n.pitch, 91);
            EXPECT_EQ (n.part, 2);
            // Velocity tells the two sources apart: notes taken from the violas sound at 90,
            // melody doublings at 76.
            if (n.velocity == 90)
                fromViolas.push_back (n.pitch);
            else
                fromMelody.push_back (n);
        }
        EXPECT_EQ (fromViolas, c.violaPitches) << c.style;
        const NoteList& line = s.parts[16];
        if (c.melodyEverywhere)
            expectLineShifted (fromMelody, line, 0, 76, 2);
        else if (c.melodyFromBar2)
            expectLineShifted (fromMelody, startingIn (line, 2 * 1920, 4 * 1920), -12, 76, 2);
        else
            EXPECT_TRUE (fromMelody.empty()) << c.style;
        // The part is put together from two sources, yet it must come out ordered by start.
        for (size_t i = 1; i < s.parts[2].size(); ++i)
            EXPECT_LE (s.parts[2][i - 1].start, s.parts[2][i].start);
    }
}

TEST (MelodyDoublings, TubaTakesOnlyTheTrombonesChordRoots)
{
    const FormPlan plan = planOf ({ { 2, 1 } });
    auto s = stateFor (13, plan);
    Note low = noteOf (52, 1920, 1920, 6);
    // Soft enough to reach the tuba's lower velocity limit. The first tuba note is 6 softer than
    // its trombone, 90 to 84; the same step here would give 36, and 40 is expected.
    low.velocity = 42;
    // The middle note starts at 960, halfway through the bar's chord, so it is no chord root and
    // gets no tuba note. The other two are doubled an octave lower, 55 to 43 and 52 to 40.
    s.parts[6] = { noteOf (55, 0, 1920, 6), noteOf (60, 960, 960, 6), low };
    writeMelodyDoublings (s);
    ASSERT_EQ (s.parts[7].size(), 2u); // none under the mid-chord note
    EXPECT_EQ (s.parts[7][0].pitch, 43);
    EXPECT_EQ (s.parts[7][0].start, 0);
    EXPECT_EQ (s.parts[7][0].length, 1920);
    EXPECT_EQ (s.parts[7][0].velocity, 84);
    EXPECT_EQ (s.parts[7][1].pitch, 40);
    EXPECT_EQ (s.parts[7][1].velocity, 40);
}

TEST (MelodyDoublings, ColourLinesOfTheFilmAndImpressionistStyles)
{
    const FormPlan plan = planOf ({ { 1, 0 }, { 1, 1 }, { 1, 2 } });
    for (Style style : { 1, 2, 3, 4, 8 })
    {
        auto s = stateFor (style, plan);
        // One cello note lies too low for the bass clarinet and one too high. They move an octave
        // in opposite directions, 30 to 42 and 70 to 58, and each loses 12 in velocity, 90 to 78
        // and 60 to 48.
        s.parts[14] = { noteOf (30, 0, 1920, 14), noteOf (70, 1920, 1920, 14) };
        s.parts[14][1].velocity = 60;
        writeMelodyDoublings (s);

        const bool bassClarinet = style != 1;
        ASSERT_EQ (s.parts[20].size(), bassClarinet ? 2u : 0u) << style;
        if (bassClarinet)
        {
            EXPECT_EQ (s.parts[20][0].pitch, 42);
            EXPECT_EQ (s.parts[20][1].pitch, 58);
            EXPECT_EQ (s.parts[20][0].velocity, 78);
            EXPECT_EQ (s.parts[20][1].velocity, 48);
        }

        // Every second melody note outside the loud section, an octave up.
        const bool celesta = style == 3 || style == 4;
        // The quiet and the medium bar hold eight quarters together; every second one gives four
        // notes, taken from line indices 0, 2, 4 and 6.
        ASSERT_EQ (s.parts[21].size(), celesta ? 4u : 0u) << style;
        for (size_t i = 0; i < s.parts[21].size(); ++i)
        {
            const Note& line = s.parts[16][2 * i];
            EXPECT_EQ (s.parts[21][i].start, line.start);
            EXPECT_EQ (s.parts[21][i].pitch, foldIntoRange (line.pitch + 12, 72, 96));
            EXPECT_EQ (s.parts[21][i].velocity, 68);
            EXPECT_LT (s.parts[21][i].start, 2 * 1920); // never in the loud bar
        }

        // The trailer's organ: root, fifth and third under every loud chord.
        std::vector<int> organ;
        for (const auto& n : s.parts[22])
            organ.push_back (n.pitch);
        // Only the last of the three bars is loud, so the organ has a single chord. The pitches
        // are compared in the order they were written, with the fifth before the third.
        EXPECT_EQ (organ, style == 8 ? (std::vector<int>{ 48, 55, 52 }) : std::vector<int>{}) << style;
    }
}

TEST (MelodyDoublings, PlansWithoutSectionsOrLineStaySound)
{
    for (Style style : { 0, 9, 17, 22 })
    {
        // A chord without melody or sections: the melody-based parts have no source and must stay
        // empty. Parts 36 to 40 and 43 are left out of the check.
        auto s = writerStateFor (style, FormPlan{}, { chordOf (0, 0, 1920) }, {});
        writeMelodyDoublings (s);
        // The band lines follow the chords alone; nothing else may appear.
        for (int p = 0; p < 45; ++p)
            if ((p < 36 || p > 40) && p != 43)
                EXPECT_TRUE (s.parts[(size_t) p].empty()) << style << " " << p;
        // The reverse case, a melody without chords or sections. The violins still double both
        // notes, except in the chorale, where they do not follow the melody.
        auto withLine = writerStateFor (style, FormPlan{}, {}, { noteOf (70, 0, 480), noteOf (72, 480, 480) });
        writeMelodyDoublings (withLine);
        if (style != 0)
            EXPECT_EQ (withLine.parts[11].size(), 2u);
    }
}
