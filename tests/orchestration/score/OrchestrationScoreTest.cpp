/*
 * Checks scoreOrchestration, which rates note lists against a style and a form plan. It returns
 * eight criteria, their weighted total, and figures on melody clashes, covering parts, rhythm
 * layers and stereo balance. Each test builds a tiny score by hand, with the list index as part
 * number and list 16 as the guide melody, and compares with arithmetic written out in the test.
 * Bars are 1920 ticks unless a section brings its own metre.
 */
#include "orchestration/score/OrchestrationScore.h"
#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using cantabel::test::noteOf;
using cantabel::test::planOf;

namespace
{
// Fewer than 17 lists means that there is no guide list at all.
std::vector<NoteList> emptyParts (size_t lists = 45)
{
    return std::vector<NoteList> (lists);
}

void add (std::vector<NoteList>& parts, int part, int pitch, int start, int length, int velocity = 90)
{
    auto n = noteOf (pitch, start, length, part);
    n.velocity = velocity;
    parts[(size_t) part].push_back (n);
}

// A separate copy of the weights, which add up to 1. A change of weight in the scorer has to be
// repeated here.
double weighted (const OrchestrationScore& s)
{
    return 0.22 * s.claridad + 0.14 * s.densidad + 0.13 * s.registerBalance + 0.12 * s.cobertura +
           0.08 * s.articulacion + 0.10 * s.desarrollo + 0.11 * s.polifonia + 0.10 * s.familias;
}
} // namespace

TEST (OrchestrationScore, NothingToScoreIsAllZero)
{
    // A default score has section -1, meaning that no section is unbalanced, as 0 would name the
    // first one.
    const OrchestrationScore zero;
    EXPECT_EQ (zero.stereoSection, -1);
    EXPECT_EQ (scoreOrchestration ({}, 4, planOf ({ { 4, 1 } }), 480, 4, 4), zero);
    auto parts = emptyParts();
    add (parts, 11, 60, 0, 480);
    EXPECT_EQ (scoreOrchestration (parts, 4, FormPlan{}, 480, 4, 4), zero);
}

TEST (OrchestrationScore, EightCriteriaOfAHandBuiltSet)
{
    // Nocturno, two sections of two 4/4 bars: melody, violins, basses, one flute.
    auto parts = emptyParts();
    for (int i = 0; i < 4; ++i)
        add (parts, 16, 72, i * 1920, 1920);
    for (int i = 0; i < 8; ++i)
        add (parts, 11, 60, i * 960, 240);
    add (parts, 15, 40, 0, 3840);
    add (parts, 15, 40, 3840, 3840);
    // This C shares onset and pitch class with the first violin note, so the eleven notes off the
    // guide make ten pairs, or 2.5 a bar.
    add (parts, 0, 84, 0, 480); // two octaves over the melody: no cover, no clash
    const auto s = scoreOrchestration (parts, 10, planOf ({ { 2, 1 }, { 2, 1 } }), 480, 4, 4);

    // 10 (onset, pitch class) pairs off the guide over 4 bars, target 12.7.
    EXPECT_NEAR (s.polifonia, 1.0 - std::abs (2.5 - 12.7) / 18.0, 1e-12);
    // 15 notes spread over 4 bars and 45 parts, measured by the distance from 0.45.
    EXPECT_NEAR (s.densidad, 1.0 - std::abs (15.0 / (4 * 45) - 0.45), 1e-12);
    EXPECT_DOUBLE_EQ (s.registerBalance, 1.0);
    EXPECT_NEAR (s.cobertura, 4.0 / 45.0, 1e-12);
    // Strings 2/5, low strings 1/2, woodwinds 1/4; neither brass nor drums
    // expected and none play.
    EXPECT_NEAR (s.familias, 0.28 * 0.4 + 0.22 * 0.5 + 0.14 * 0.25 + 0.14 + 0.22, 1e-12);
    EXPECT_NEAR (s.claridad, 0.8, 1e-12); // guide at 4/15 of the notes
    EXPECT_DOUBLE_EQ (s.melodyClash, 0.0);
    EXPECT_DOUBLE_EQ (s.aboveMelody, 0.0);
    EXPECT_TRUE (s.partsAboveMelody.empty());
    // 7 of 15 notes long, 4 distinct lengths.
    EXPECT_NEAR (s.articulacion, 0.65 * 7.0 / 15.0 + 0.35 * (1.0 - 4.0 / 12.0), 1e-12);
    // 8 notes over 2 bars, then 7.
    EXPECT_NEAR (s.desarrollo, 0.5 * 0.65 + 0.35, 1e-12);
    EXPECT_DOUBLE_EQ (s.rhythmLayers, 0.0); // no section is calm
    EXPECT_NEAR (s.total, weighted (s), 1e-12);
    // The same input again must give an equal result: nothing may carry over from one call to the
    // next.
    EXPECT_EQ (scoreOrchestration (parts, 10, planOf ({ { 2, 1 }, { 2, 1 } }), 480, 4, 4), s);

    // A single section has nothing to contrast with and gets a fixed middle value.
    const auto single = scoreOrchestration (parts, 10, planOf ({ { 4, 1 } }), 480, 4, 4);
    EXPECT_DOUBLE_EQ (single.desarrollo, 0.5);
}

TEST (OrchestrationScore, ClarityFollowsTheGuidesShareOfTheNotes)
{
    struct Case
    {
        const char* what;
        size_t lists;
        int guideNotes, otherNotes;
        double claridad;
    };
    // In the last three rows guide and other notes add up to 100, so the guide count is its
    // percentage. The penalty is deepest at 6 %, where 0.8 loses 2 * 0.18 and gives 0.44, and it
    // is gone at 24 %.
    const Case cases[] = {
        { "no guide list", 16, 0, 20, 0.31 }, { "empty guide", 45, 0, 20, 0.31 }, { "6 %", 45, 6, 94, 0.44 },
        { "24 %", 45, 24, 76, 0.8 },          { "50 %", 45, 50, 50, 0.8 },
    };
    for (const auto& c : cases)
    {
        // Lists of 16 drop the guide, and with it the percussion list, so the other notes then go
        // to part 3.
        auto parts = emptyParts (c.lists);
        for (int i = 0; i < c.guideNotes; ++i)
            add (parts, 16, 72, i * 120, 120);
        // Percussion never meets the melody analysis.
        for (int i = 0; i < c.otherNotes; ++i)
            add (parts, c.lists > 24 ? 24 : 3, c.lists > 24 ? 73 : 20, i * 120, 120);
        const auto s = scoreOrchestration (parts, 4, planOf ({ { 4, 1 } }), 480, 4, 4);
        EXPECT_NEAR (s.claridad, c.claridad, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ (s.melodyClash, 0.0) << c.what;
        EXPECT_DOUBLE_EQ (s.aboveMelody, 0.0) << c.what;
        EXPECT_TRUE (s.partsAboveMelody.empty()) << c.what;
    }
}

TEST (OrchestrationScore, MelodyClashesBySizeAndPlace)
{
    // The clash is the overlap divided by the melody length: 480 of 1920 is 0.25, and 1.5 times
    // that, 0.375, when the other note starts on a strong place inside the melody note. A full bar
    // from tick 0 would reach 1.5 and is held at 1. In the last row the other note starts before
    // the melody, so 480 of 1440 counts plainly.
    struct Case
    {
        const char* what;
        int melodyStart, melodyLength;
        int interval, otherStart, otherLength;
        double clash;
    };
    // Melody middle C; a 4/4 bar is 1920 ticks, h = 240.
    const Case cases[] = {
        { "minor second", 0, 1920, 1, 480, 480, 0.25 },
        { "major second below", 0, 1920, -2, 480, 480, 0.25 },
        { "minor third", 0, 1920, 3, 480, 480, 0.0 },
        { "unison", 0, 1920, 0, 480, 480, 0.0 },
        { "octave", 0, 1920, 12, 480, 480, 0.0 },
        { "two octaves", 0, 1920, -24, 480, 480, 0.0 },
        { "minor ninth", 0, 1920, 13, 480, 960, 0.5 },
        { "minor ninth below", 0, 1920, -13, 480, 960, 0.5 },
        { "25 semitones", 0, 1920, 25, 480, 960, 0.5 },
        { "major ninth", 0, 1920, 14, 480, 960, 0.0 },
        { "37 semitones", 0, 1920, 37, 480, 960, 0.0 },
        { "overlap shorter than half a beat", 0, 1920, 1, 480, 239, 0.0 },
        { "on the bar line counts half again", 0, 1920, 2, 0, 480, 0.375 },
        { "on the half bar counts half again", 0, 1920, 2, 960, 480, 0.375 },
        { "never beyond the melody note", 0, 1920, 1, 0, 1920, 1.0 },
        { "starting before the melody is not strong", 480, 1440, 1, 0, 960, 480.0 / 1440.0 },
    };
    for (const auto& c : cases)
    {
        auto parts = emptyParts();
        add (parts, 16, 60, c.melodyStart, c.melodyLength);
        add (parts, 13, 60 + c.interval, c.otherStart, c.otherLength);
        const auto s = scoreOrchestration (parts, 4, planOf ({ { 1, 1 } }), 480, 4, 4);
        EXPECT_NEAR (s.melodyClash, c.clash, 1e-12) << c.what;
    }
}

TEST (OrchestrationScore, PartsAboveTheMelodyAreRankedAndLowerClarity)
{
    auto parts = emptyParts();
    add (parts, 16, 60, 0, 1920);
    add (parts, 16, 60, 1920, 1920);
    add (parts, 13, 65, 0, 1920);      // a fourth above the whole first note
    add (parts, 12, 67, 1920, 960);    // a fifth above half the second
    add (parts, 14, 64, 1920, 960);    // the same half, so the union counts it once
    add (parts, 11, 70, 3600, 240);    // 240 of 3840 ticks: 6 %, listed
    add (parts, 0, 70, 3840 - 60, 60); // too short to cover
    add (parts, 1, 72, 0, 1920);       // an octave: not above "within an octave"
    const auto s = scoreOrchestration (parts, 4, planOf ({ { 2, 1 } }), 480, 4, 4);
    // The first note is covered in full, half of the second by two parts at once, and 240 ticks by
    // part 11: 3120 of 3840, or 0.8125.
    EXPECT_NEAR (s.aboveMelody, (1920.0 + 960.0 + 240.0) / 3840.0, 1e-12);
    // Ranked by covered time: part 13 with 1920 ticks, then 12 and 14 with 960 each. Part 11 comes
    // fourth and is cut off.
    EXPECT_EQ (s.partsAboveMelody, (std::vector<int>{ 13, 12, 14 })); // ties keep part order; at most 3
    // 2 guide notes of 8. That share of 0.25 is 0.19 away from 0.06, beyond the 0.18 reach of the
    // penalty, so the base stays 0.8.
    const double r = 2.0 / 8.0;
    const double base = 0.25 + 0.55 - 2.0 * std::max (0.0, 0.18 - std::abs (r - 0.06));
    // The first tenth of covered time is free. The rest counts half: 0.8 * (1 - 0.5 * 0.7125) is
    // 0.515.
    EXPECT_NEAR (s.claridad, base * (1.0 - 0.5 * (s.aboveMelody - 0.1)), 1e-12);
}

TEST (OrchestrationScore, FamiliesByWhatTheStyleExpects)
{
    struct Case
    {
        const char* what;
        int style;
        std::vector<int> playing;
        double familias;
    };
    // All five strings earn 0.28, and the low ones earn another 0.22 within the same five parts.
    const double strings = 0.28 + 0.22; // all five strings
    // Woodwinds and brass weigh 0.14 each and drums 0.22. The nocturne gives full marks for brass
    // and drums that stay silent, and with all brass and timpani playing keeps only 0.5 and 0.6 of
    // them.
    const Case cases[] = {
        { "film wants brass and drums", 4, { 11, 12, 13, 14, 15, 4, 5, 6, 7, 8 }, strings + 0.14 + 0.22 },
        { "film without brass", 4, { 11, 12, 13, 14, 15, 8 }, strings + 0.22 },
        { "nocturne scores best without brass", 10, { 11, 12, 13, 14, 15 }, strings + 0.14 + 0.22 },
        { "nocturne with all brass and timpani",
          10,
          { 11, 12, 13, 14, 15, 4, 5, 6, 7, 8 },
          strings + 0.14 * 0.5 + 0.22 * 0.6 },
        { "half the percussion", 4, { 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29 }, strings + 0.22 * 0.5 },
        { "woodwinds", 4, { 0, 1, 2, 3 }, 0.14 },
    };
    for (const auto& c : cases)
    {
        auto parts = emptyParts();
        for (int p : c.playing)
            add (parts, p, 48, 0, 480);
        EXPECT_NEAR (scoreOrchestration (parts, c.style, planOf ({ { 1, 1 } }), 480, 4, 4).familias, c.familias, 1e-12)
            << c.what;
    }
}

TEST (OrchestrationScore, RhythmsHeardAtOnceInCalmBars)
{
    auto parts = emptyParts();
    for (int t : { 0, 480, 960, 1440 })
    {
        add (parts, 11, 67, t, 480);
        // Ten ticks late still falls on the same step of the 120-tick grid, so parts 11 and 12
        // count as one rhythm.
        add (parts, 12, 64, t + 10, 480); // the same sixteenth grid position
    }
    // Half notes make the second rhythm of bar 1, and the single off-beat onset of part 14 makes
    // the third.
    add (parts, 13, 60, 0, 960);
    add (parts, 13, 60, 960, 960);
    add (parts, 14, 48, 240, 480);
    add (parts, 16, 72, 0, 480); // the guide and percussion have no say
    add (parts, 24, 36, 120, 120);
    add (parts, 11, 67, 1920, 1920); // bar 2: one rhythm
    // The second number of a section is its energy, and 0 makes it calm. The mean over both bars
    // is (3 + 1) / 2.
    const auto calm = scoreOrchestration (parts, 4, planOf ({ { 2, 0 } }), 480, 4, 4);
    EXPECT_DOUBLE_EQ (calm.rhythmLayers, (3.0 + 1.0) / 2.0);
    EXPECT_DOUBLE_EQ (scoreOrchestration (parts, 4, planOf ({ { 2, 1 } }), 480, 4, 4).rhythmLayers, 0.0);
    // Only the calm section's bars count.
    EXPECT_DOUBLE_EQ (scoreOrchestration (parts, 4, planOf ({ { 1, 0 }, { 1, 2 } }), 480, 4, 4).rhythmLayers, 3.0);
}

TEST (OrchestrationScore, LoudestSideOfASection)
{
    // Clarinets and bassoons sit mirrored (-0.15, +0.15); the double basses at +0.7.
    auto parts = emptyParts();
    add (parts, 2, 60, 0, 1920);
    add (parts, 3, 48, 0, 1920);
    add (parts, 2, 60, 1920, 1920);
    add (parts, 3, 48, 1920, 1920);
    add (parts, 15, 36, 1920, 1920);
    add (parts, 16, 72, 1920, 1920); // the guide is not an orchestral part

    const auto s = scoreOrchestration (parts, 4, planOf ({ { 1, 1 }, { 1, 1 } }), 480, 4, 4);
    // Equal-power panning: position 0.7 becomes the angle (1 + 0.7) * pi / 4, with the sine for
    // the right and the cosine for the left. The mirrored pair adds exactly 1 to both sides, so
    // the basses alone tip the section, by about 2.7 dB to the right.
    const double angle = 1.7 * 3.14159265358979323846 / 4.0;
    const double right = 1.0 + std::sin (angle) * std::sin (angle);
    const double left = 1.0 + std::cos (angle) * std::cos (angle);
    EXPECT_NEAR (s.stereoImbalanceDb, 10.0 * std::log10 (right / left), 1e-9);
    EXPECT_EQ (s.stereoSection, 1);

    // Two sounding parts are not measured (the first section, and the second
    // once it loses its clarinets); nor is a solo section.
    auto two = parts;
    // Takes away the clarinets' note in the second bar, which leaves bassoons and basses there.
    two[2].pop_back();
    EXPECT_EQ (scoreOrchestration (two, 4, planOf ({ { 1, 1 }, { 1, 1 } }), 480, 4, 4).stereoSection, -1);
    auto solo = planOf ({ { 1, 1 }, { 1, 1 } });
    solo.sections[1].soloPart = 15;
    const auto withSolo = scoreOrchestration (parts, 4, solo, 480, 4, 4);
    EXPECT_EQ (withSolo.stereoSection, -1);
    EXPECT_DOUBLE_EQ (withSolo.stereoImbalanceDb, 0.0);
}

TEST (OrchestrationScore, SectionsInTheirOwnMetreKeepTheirNotes)
{
    // A 3/4 section then a 4/4 one: the second section's notes start at 1440.
    auto plan = planOf ({ { 1, 1 }, { 1, 1 } });
    plan.sections[0].meterNum = 3;
    plan.sections[0].meterDen = 4;
    auto parts = emptyParts();
    add (parts, 11, 60, 0, 480);
    // With 1920-tick bars the first of these notes would fall into the first section, and both
    // would hold two notes with no contrast. Counted from 1440 it is 1 against 3.
    for (int i = 0; i < 3; ++i)
        add (parts, 11, 60, 1440 + i * 480, 480);
    const auto s = scoreOrchestration (parts, 4, plan, 480, 4, 4);
    // The difference in notes per bar is 2, held at 1, so the criterion reaches its full 1.0.
    EXPECT_NEAR (s.desarrollo, std::min (std::abs (3.0 - 1.0), 1.0) * 0.65 + 0.35, 1e-12);
}
