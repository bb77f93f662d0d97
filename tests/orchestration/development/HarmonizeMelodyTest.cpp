/*
 * Checks the chords put under a melody, first by calling the rule-based harmoniser and its chord
 * chooser directly, then through harmonizeMelody with a whole melody and form plan. Two helpers
 * build fixed input, so expected roots can be worked out by hand. The later tests cover empty
 * input, the fallback for scale 3, and a sweep over styles and templates whose chords must survive
 * conversion to text and back.
 */
#include "orchestration/development/HarmonizeMelody.h"
#include "form/BarMap.h"
#include "form/FormTemplates.h"
#include "form/SectionRoles.h"
#include "harmony/ChordText.h"
#include "harmony/RuleBasedHarmony.h"
#include "harmony/StyleChordCandidates.h"

#include "orchestration/development/MelodicDevelopment.h"

#include <gtest/gtest.h>

namespace
{
// Stepping the index by 3 modulo 8 reaches all eight steps before repeating: 60, 65, 71, 62, 67,
// 72, 64, 69, then again every two bars. The pitches stay the same whatever scale is passed.
Melody scaleMelody (int32_t scale, int32_t bars = 8)
{
    Melody m;
    m.scale = scale;
    m.root = 0;
    m.bars = bars;
    m.bpm = 90;
    const int steps[] = { 0, 2, 4, 5, 7, 9, 11, 12 };
    for (int k = 0; k < bars * 4; ++k)
    {
        Note n;
        n.pitch = 60 + steps[(k * 3) % 8];
        n.start = k * 480;
        n.length = 480;
        m.notes.push_back (n);
    }
    return m;
}

FormPlan twoSections (int bars0, int bars1)
{
    FormPlan plan;
    plan.name = "Prueba";
    // The last argument is the section's key offset; the cadence test relies on B lying seven
    // semitones above A.
    plan.sections = { makeSection ("A", bars0, 1, 0), makeSection ("B", bars1, 1, 7) };
    return plan;
}
} // namespace

TEST (RuleBasedHarmony, SectionsCloseOnDominantThenTonic)
{
    const auto plan = twoSections (4, 4);
    const auto map = buildBarMap (plan, 480, 4, 4);
    const auto melody = scaleMelody (0);
    // Style 1 writes two chords per bar, style 4 one.
    for (int style : { 1, 4 })
    {
        const int perBar = style == 1 ? 2 : 1;
        const auto chords = ruleBasedChords (melody.notes, plan, map, style, 0, 0, formIntensityCurve (plan, style));
        ASSERT_EQ (chords.size(), (size_t) (8 * perBar));
        for (int s = 0; s < 2; ++s)
        {
            const int key = s == 0 ? 0 : 7;
            for (int u = 0; u < perBar; ++u)
            {
                // The third bar of each four-bar section holds the dominant, the fourth the tonic.
                // With two chords per bar, section B has them at indices 12, 13 and 14, 15, and
                // its dominant root is (7 + 7) % 12 = 2.
                const auto& v = chords[(size_t) ((s * 4 + 2) * perBar + u)];
                const auto& i = chords[(size_t) ((s * 4 + 3) * perBar + u)];
                EXPECT_EQ (v.root, (key + 7) % 12);
                EXPECT_TRUE (v.dominant);
                EXPECT_FALSE (v.minor);
                EXPECT_EQ (i.root, key);
                EXPECT_FALSE (i.dominant);
                EXPECT_EQ (i.length, 1920 / perBar);
            }
        }
    }
}

TEST (RuleBasedHarmony, OneBarSectionUsesTheChooser)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 1, 1, 0) };
    NoteList notes{ Note{ 62, 0, 1920, 90, 0, 0 }, Note{ 65, 0, 1920, 90, 0, 0 }, Note{ 69, 0, 1920, 90, 0, 0 } };
    const auto chords = ruleBasedChords (notes, plan, buildBarMap (plan, 480, 4, 4), 15, 0, 0, {});
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].root, 2); // D minor holds D, F and A
    EXPECT_TRUE (chords[0].minor);
}

// The fourth argument is the previous root, -1 for none. The result pairs an absolute pitch class
// with a minor flag, so C is 0 even in key 9.
TEST (RuleBasedHarmony, ChooserTiesAndEmptySlots)
{
    // No notes: highest 2 x weight among the in-scale candidates; first on ties.
    EXPECT_EQ (chooseChordForSlot ({}, 0, 1, -1, 0), std::make_pair (0, false));
    // Motion of a fourth from G favours C (offset 0) over F and G at equal weight.
    EXPECT_EQ (chooseChordForSlot ({}, 0, 1, 7, 0), std::make_pair (0, false));
    // From C, F (a fourth up) beats the earlier C.
    EXPECT_EQ (chooseChordForSlot ({}, 0, 1, 0, 0), std::make_pair (5, false));
    // Minor modes use their own list: A minor with C-E-G picks C major.
    EXPECT_EQ (chooseChordForSlot ({ 0, 4, 7 }, 9, 1, -1, 1), std::make_pair (0, false));
    EXPECT_EQ (chordCandidatesForStyle (99), chordCandidatesForStyle (-3));
    EXPECT_EQ (chordCandidatesForStyle (99).size(), 3u);
    EXPECT_EQ (getStyleChordCandidates (17), chordCandidatesForStyle (17));
}

TEST (HarmonizeMelody, EmptyInputsGiveNoChords)
{
    const auto plan = twoSections (4, 4);
    Melody empty;
    // Bars are set so that the missing notes alone explain the empty result; the next two cases
    // take away only the bars, then only the sections.
    empty.bars = 4;
    EXPECT_TRUE (harmonizeMelody (empty, 1, 0, plan).empty());
    auto noBars = scaleMelody (0);
    noBars.bars = 0;
    EXPECT_TRUE (harmonizeMelody (noBars, 1, 0, plan).empty());
    EXPECT_TRUE (harmonizeMelody (scaleMelody (0), 1, 0, FormPlan{}).empty());
}

TEST (HarmonizeMelody, PentatonicFallsBackToTheRuleBasedChords)
{
    const auto plan = twoSections (4, 4);
    const auto melody = scaleMelody (3);
    const auto chords = harmonizeMelody (melody, 4, 0, plan);
    const auto map = buildBarMap (plan, 480, 4, 4);
    // The rule-based chords of the line the harmoniser hears: the developed one.
    auto expected = ruleBasedChords (developedGuideLine (melody, plan, 0, 4), plan, map, 4, 0, 3,
                                     formIntensityCurve (plan, 4));
    EXPECT_EQ (chords, expected);
}

TEST (HarmonizeMelody, EveryTemplateAndStyleRoundTripsAsText)
{
    for (int style = 0; style < 23; ++style)
        for (const auto& tpl : templatesForStyle (style))
            for (int scale : { 0, 1, 3 })
            {
                auto plan = tpl;
                plan.seed = 17 + style;
                const auto chords = harmonizeMelody (scaleMelody (scale), style, 2, plan);
                // Without this check two empty lists would pass the round trip below. A failed
                // ASSERT leaves the whole test, so the sweep stops at the first such template and
                // style.
                ASSERT_FALSE (chords.empty()) << tpl.name << " style " << style;
                for (size_t j = 1; j < chords.size(); ++j)
                    ASSERT_LE (chords[j - 1].start, chords[j].start) << tpl.name << " style " << style;
                EXPECT_EQ (parseChordList (chordListText (chords)), chords) << tpl.name << " style " << style;
            }
}
