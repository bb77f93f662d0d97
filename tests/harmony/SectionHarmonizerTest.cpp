/*
 * Runs the harmonizer from melody to chord list, then tests the scoring of single chord changes.
 * harmonizeSections takes the melody with the plan, its bar map and its intensity curve, and
 * returns chords that cover the form without gaps. TransitionModel rates the step from one
 * candidate to the next as a logarithm, so an unwanted step scores very low but stays finite.
 */
#include "harmony/SectionHarmonizer.h"
#include "form/BarMap.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonyFixtures.h"
#include "harmony/TransitionModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Lays one note per 4/4 bar end to end, so the second pitch starts at tick 1920.
NoteList wholeNotes (std::initializer_list<int> pitches)
{
    NoteList notes;
    int t = 0;
    for (int p : pitches)
    {
        notes.push_back (Note{ p, t, 1920, 90, 16, 0 });
        t += 1920;
    }
    return notes;
}

// The home key is fixed to 0, so chord roots read as distances from the home tonic.
ChordList harmonize (const FormPlan& plan, const NoteList& notes, int style, int scale = 0, double bpm = 200.0)
{
    const auto map = buildBarMap (plan, 480, 4, 4);
    return harmonizeSections (notes, plan, map, style, 0, scale, 480, 4, formIntensityCurve (plan, style), bpm);
}

using cantabel::test::candidate;
} // namespace

TEST (SectionHarmonizer, ScalesWithoutSevenNotesGiveNoChords)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 4, 1, 0) };
    for (int scale : { 3, 4, 10, 11, 12 })
        EXPECT_TRUE (harmonize (plan, wholeNotes ({ 60, 62, 64, 60 }), 15, scale).empty()) << scale;
    EXPECT_FALSE (harmonize (plan, wholeNotes ({ 60, 62, 64, 60 }), 15, 0).empty());
}

TEST (SectionHarmonizer, OneChordPerSlotCoveringTheForm)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 8, 1, 0), makeSection ("B", 8, 1, 5) };
    NoteList notes;
    // Steps of 5 modulo 12 pass through all twelve pitch classes in twelve bars, so the melody
    // also brings notes outside the key.
    for (int b = 0; b < 16; ++b)
        notes.push_back (Note{ 60 + (b * 5) % 12, b * 1920, 1920, 90, 16, 0 });
    for (int style : { 1, 2, 4, 15, 17 })
    {
        const auto chords = harmonize (plan, notes, style);
        ASSERT_FALSE (chords.empty());
        EXPECT_EQ (chords.front().start, 0);
        for (size_t k = 1; k < chords.size(); ++k)
            EXPECT_EQ (chords[k - 1].start + chords[k - 1].length, chords[k].start) << style;
        EXPECT_EQ (chords.back().start + chords.back().length, 16 * 1920);
        // Every section ends on its tonic here: authentic cadences.
        EXPECT_EQ (chords.back().root, 5) << style;
        EXPECT_EQ (harmonize (plan, notes, style), chords) << "deterministic";
    }
}

// The lone G belongs to both the tonic and the dominant chord; with a single slot the tonic must
// win.
TEST (SectionHarmonizer, SingleSlotTakesTheTonic)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 1, 1, 0) };
    const auto chords = harmonize (plan, wholeNotes ({ 67 }), 15);
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_FALSE (chords[0].minor);
}

TEST (SectionHarmonizer, QuietFilmBarsHoldThePreviousChord)
{
    // Style 4, level 0: one slot per bar over a tonic pedal, odd bars hold.
    FormPlan plan;
    plan.sections = { makeSection ("A", 8, 0, 0) };
    const auto chords = harmonize (plan, wholeNotes ({ 64, 64, 67, 67, 69, 69, 64, 62 }), 4, 0, 60.0);
    ASSERT_GE (chords.size(), 6u);
    // Groups of 4 bars; the last two bars of each carry the cadence.
    const auto at = [&] (int bar)
    {
        // A bar with no chord starting on its first tick yields a default Chord, not the one still
        // sounding.
        for (const auto& c : chords)
            if (c.start == bar * 1920)
                return c;
        return Chord{};
    };
    // Bars 1 and 5 are the odd bars outside the cadences, which take bars 2-3 and 6-7.
    for (int b : { 1, 5 })
    {
        EXPECT_EQ (at (b).root, at (b - 1).root) << b;
        EXPECT_EQ (at (b).minor, at (b - 1).minor) << b;
        EXPECT_EQ (at (b).pedal, 0) << b;
    }
}

TEST (SectionHarmonizer, RepeatedSectionFollowsTheFirst)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 8, 1, 0), makeSection ("A", 8, 1, 0) };
    NoteList notes;
    const int line[] = { 64, 65, 67, 69, 67, 65, 62, 60 };
    for (int b = 0; b < 16; ++b)
        notes.push_back (Note{ line[b % 8], b * 1920, 1920, 90, 16, 0 });
    const auto chords = harmonize (plan, notes, 15);
    int same = 0, first = 0;
    for (const auto& c : chords)
        if (c.start < 8 * 1920)
        {
            // Each chord of the first section looks for a partner 8 bars, or 15360 ticks, later
            // with the same root and mode.
            ++first;
            for (const auto& d : chords)
                same += d.start == c.start + 8 * 1920 && d.root == c.root && d.minor == c.minor;
        }
    // Up to two chords of the first section may lack a match in the repeat.
    EXPECT_GE (same, first - 2);
}

TEST (TransitionModel, FamilyZeroForbidsWeakProgressions)
{
    const CandidateList list;
    const TransitionModel family0{ 0, 1, false };
    const TransitionModel family1{ 1, 2, false };
    const auto ii = candidate (2, true, 1), IV = candidate (5, false, 3), vi = candidate (9, true, 5),
               V = candidate (7, false, 4);
    // Scores are natural logarithms: log 0.01 is about -4.6, far below the -0.36 or so of log 0.7
    // for V to I. Family 1 is milder and gives such weak steps 0.05.
    EXPECT_DOUBLE_EQ (family0 (ii, IV, list, list, false), std::log (0.01));
    EXPECT_DOUBLE_EQ (family0 (ii, vi, list, list, false), std::log (0.01));
    EXPECT_DOUBLE_EQ (family0 (IV, vi, list, list, false), std::log (0.01));
    EXPECT_DOUBLE_EQ (family1 (ii, IV, list, list, false), std::log (0.05));
    EXPECT_DOUBLE_EQ (family1 (IV, vi, list, list, false), std::log (0.05));
    EXPECT_DOUBLE_EQ (family0 (V, candidate (0, false, 0), list, list, false), std::log (0.7));
    // A zero entry scores log 0.004.
    EXPECT_DOUBLE_EQ (family1 (candidate (4, true, 2), candidate (11, true, 6), list, list, false), std::log (0.004));
}

TEST (TransitionModel, AppliedChordsAndSpecialChords)
{
    CandidateList to{ candidate (7, false, 4) };
    Candidato vOfV = candidate (2, false, -1);
    vOfV.kind = 2;
    // target is a position in the list of next candidates, not a pitch class: 0 points at the V in
    // "to".
    vOfV.target = 0;
    vOfV.dominant = true;
    CandidateList from{ candidate (7, false, 4), vOfV };
    const TransitionModel model{ 0, 1, false };
    EXPECT_DOUBLE_EQ (model (vOfV, to[0], from, to, false), std::log (0.9));
    // Moving to a chord other than the target drops the score from 0.9 to 0.01.
    EXPECT_DOUBLE_EQ (model (vOfV, candidate (9, true, 5), from, to, false), std::log (0.01));
    Candidato bad = vOfV;
    // 7 is the root of V but no valid position in a list of one, so the chord counts as
    // unresolved.
    bad.target = 7;
    EXPECT_DOUBLE_EQ (model (bad, to[0], from, to, false), std::log (0.01));
    Candidato six = candidate (8, false, 3);
    six.augmentedSixth = true;
    // The augmented sixth on 8 resolves down a half step to root 7; a move to vi scores as low as
    // an unresolved applied chord.
    EXPECT_DOUBLE_EQ (model (six, candidate (7, false, 4), from, to, false), std::log (0.9));
    EXPECT_DOUBLE_EQ (model (six, candidate (9, true, 5), from, to, false), std::log (0.01));
    Candidato napoli = candidate (1, false, 3);
    napoli.neapolitan = true;
    EXPECT_DOUBLE_EQ (model (napoli, candidate (7, false, 4), from, to, true), std::log (0.75));
    EXPECT_DOUBLE_EQ (model (candidate (0, true, 0), napoli, from, to, true), std::log (0.4));
}
