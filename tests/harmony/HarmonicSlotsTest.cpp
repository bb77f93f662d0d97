/*
 * Checks how a form plan is cut into the time slots that later receive chords, and the small
 * helpers behind that cut. A plan's sections become a bar map and an intensity curve,
 * layoutHarmonicSlots splits the bars into slots and fixes the cadence roots, and
 * planAppliedDominants then edits that list in place. At both stages the slots must follow each
 * other without gap or overlap, so that their lengths add up to the form. Other tests look at
 * phrase groups, section roles and melody weights directly.
 */
#include "harmony/HarmonicSlots.h"
#include "form/BarMap.h"
#include "form/FormTemplates.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleFamily.h"

#include <gtest/gtest.h>

namespace
{
// Map, curve and layout must come from the same plan, at the same 480 ticks per quarter note and
// the same denominator, so that the ticks of slots and bars can be compared.
HarmonicSlotList layout (const FormPlan& plan, int style, int key = 0, int scale = 0, double bpm = 60.0, int num = 4,
                         int den = 4)
{
    const auto map = buildBarMap (plan, 480, num, den);
    return layoutHarmonicSlots (plan, map, style, key, scale, 480, den, formIntensityCurve (plan, style), bpm);
}

int sectionFirstBar (const FormPlan& plan, int i)
{
    int b = 0;
    for (int k = 0; k < i; ++k)
        b += plan.sections[(size_t) k].bars;
    return b;
}
} // namespace

// Sweeps the templates of styles 0 to 22 with three seeds and both ending kinds, because the seed
// can change the phrase groups and the ending the closing cadence.
TEST (HarmonicSlots, EveryTemplateIsCoveredAndEverySectionEndsOnItsCadence)
{
    for (int style = 0; style < 23; ++style)
        for (const auto& tpl : templatesForStyle (style))
            for (int seed : { 0, 7, 40503 })
                for (int ending : { 1, 2 })
                {
                    auto plan = tpl;
                    plan.seed = seed;
                    plan.endingKind = ending;
                    const auto map = buildBarMap (plan, 480, 4, 4);
                    const auto slots = layout (plan, style, 5, 0);
                    const std::string where = tpl.name + " style " + std::to_string (style);
                    ASSERT_FALSE (slots.empty()) << where;
                    EXPECT_EQ (slots.front().start, 0) << where;
                    for (size_t k = 1; k < slots.size(); ++k)
                        ASSERT_EQ (slots[k - 1].start + slots[k - 1].length, slots[k].start) << where << " " << k;
                    // One index past the last bar asks the map for the end tick of the form.
                    EXPECT_EQ (slots.back().start + slots.back().length, barStartTick (map, (int) map.barStarts.size()))
                        << where;
                    for (int i = 0; i < (int) plan.sections.size(); ++i)
                    {
                        const auto& section = plan.sections[(size_t) i];
                        if (section.bars <= 0 || (style == 17 && isIntroSection (section)))
                            continue;
                        const HarmonicSlot* last = nullptr;
                        // Slots are in time order, so the last match is the section's final slot,
                        // where its cadence lands.
                        for (const auto& s : slots)
                            if (s.section == i)
                                last = &s;
                        ASSERT_NE (last, nullptr) << where;
                        const auto groups = sectionPhraseGroups (plan, i, style);
                        const auto kind = groupCadenceKind (plan, i, (int) groups.size() - 1, (int) groups.size(),
                                                            style, last->intensity);
                        // C++ keeps the sign of a remainder, so 12 is added before the second
                        // wrap: a keyOffset of -7 gives (5 - 7 + 12) % 12 = 10.
                        const int sk = (5 + section.keyOffset % 12 + 12) % 12;
                        // A root of -1 marks a slot whose chord is still open; a cadence slot must
                        // already have its root.
                        ASSERT_GE (last->root, 0) << where << " section " << i << " kind " << kind;
                        if (kind == cadenceAuthentic || kind == cadenceAuthenticThirdInBass)
                        {
                            EXPECT_EQ (last->root, sk) << where << " section " << i;
                            EXPECT_EQ (last->minor, isMinorHeptatonic (last->scale)) << where;
                            EXPECT_EQ (last->thirdInBass, kind == cadenceAuthenticThirdInBass) << where;
                        }
                        // Families 0 and 1 stop on the dominant, seven half steps up: in key 5
                        // that is (5 + 7) % 12 = 0. The other families are not held to this root.
                        if (kind == cadenceHalf && harmonicFamily (style) <= 1)
                            EXPECT_EQ (last->root, (sk + 7) % 12) << where << " section " << i;
                        // One-way check: a half cadence at the end of the piece needs ending kind
                        // 2, but kind 2 is not required to give one.
                        if (kind == cadenceHalf && i + 1 == (int) plan.sections.size())
                            EXPECT_EQ (ending, 2) << where;
                    }
                }
}

// Groups are four bars long, and a rest of one or two bars joins the group before it: 10 becomes 4
// + 6, 9 becomes 4 + 5 and 6 stays whole. A rest of three stands alone, as in 7 = 4 + 3.
TEST (HarmonicSlots, PhraseGroupsOfSections)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 10, 1, 0), makeSection ("B", 7, 1, 0),    makeSection ("C", 6, 1, 0),
                      makeSection ("D", 9, 1, 0),  makeSection ("Coda", 8, 1, 0), makeSection ("Cierre", 12, 1, 0) };
    EXPECT_EQ (sectionPhraseGroups (plan, 0, 1), (std::vector<int32_t>{ 4, 6 }));
    EXPECT_EQ (sectionPhraseGroups (plan, 1, 1), (std::vector<int32_t>{ 4, 3 }));
    EXPECT_EQ (sectionPhraseGroups (plan, 2, 1), (std::vector<int32_t>{ 6 }));
    EXPECT_EQ (sectionPhraseGroups (plan, 3, 1), (std::vector<int32_t>{ 4, 5 }));
    // Under style 1 closing sections shrink by halves down to one-bar groups, and the parts still
    // add up to the section.
    EXPECT_EQ (sectionPhraseGroups (plan, 4, 1), (std::vector<int32_t>{ 4, 2, 1, 1 }));
    EXPECT_EQ (sectionPhraseGroups (plan, 5, 1), (std::vector<int32_t>{ 6, 3, 1, 1, 1 }));
    // Style 0 has no closing sections.
    EXPECT_EQ (sectionPhraseGroups (plan, 4, 0), (std::vector<int32_t>{ 4, 4 }));
    // Phrase lengths that do not add up are ignored.
    plan.sections[1].phraseLengths = { 3, 3 };
    EXPECT_EQ (sectionPhraseGroups (plan, 1, 1), (std::vector<int32_t>{ 4, 3 }));
    plan.sections[1].phraseLengths = { 3, 0, 4 };
    // 3 + 0 + 4 matches the seven bars, so the lengths are used and the empty phrase is dropped.
    EXPECT_EQ (sectionPhraseGroups (plan, 1, 1), (std::vector<int32_t>{ 3, 4 }));
}

// Whether a section is expanded depends on the seed, so the test searches up to 200 seeds and
// stops after three hits. The third group takes one bar from the fourth, which keeps the total at
// 16.
TEST (HarmonicSlots, PhraseExpansionCutsSixteenBarsFourFourFiveThree)
{
    FormPlan plan;
    plan.name = "Sonata";
    plan.sections = { makeSection ("Expo", 8, 1, 0), makeSection ("Desarrollo", 16, 1, 7),
                      makeSection ("Recap", 8, 1, 0) };
    int found = 0;
    for (int seed = 0; seed < 200 && found < 3; ++seed)
    {
        plan.seed = seed;
        if (phraseExpansionGroups (plan, 1, 1) < 0)
            continue;
        ++found;
        EXPECT_EQ (phraseExpansionGroups (plan, 1, 1), 2);
        EXPECT_EQ (sectionPhraseGroups (plan, 1, 1), (std::vector<int32_t>{ 4, 4, 5, 3 }));
        EXPECT_EQ (phraseExpansionGroups (plan, 0, 1), -1) << "first section";
        EXPECT_EQ (phraseExpansionGroups (plan, 1, 0), -1) << "style 0";
    }
    // Without this the test would pass even if no seed produced an expansion.
    EXPECT_GT (found, 0);
}

// The coda fills bars 4 to 11 in groups of 4, 2, 1 and 1, so bars 10 and 11 are the one-bar groups
// to compare.
TEST (HarmonicSlots, ClosingOneBarGroupsTakeTwoSlotsExceptTheLastOfThePiece)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 4, 1, 0), makeSection ("Coda", 8, 1, 0) };
    plan.endingKind = 1;
    const auto slots = layout (plan, 2); // family 1, slow bars
    // One counter per bar, 4 + 8 = 12; a slot's bar counts from the start of the piece, not of its
    // section.
    std::vector<int> perBar (12, 0);
    for (const auto& s : slots)
        perBar[(size_t) s.bar]++;
    EXPECT_EQ (perBar[10], 2); // bar 7 of the coda: a one-bar group
    EXPECT_EQ (perBar[11], 1); // the last group of the piece
}

TEST (HarmonicSlots, SlotDensityFollowsTempoAndMetre)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 4, 1, 0) };
    // Tempo 0 counts as slow: style 1 gets two slots per bar before the cadence bar.
    const auto slow = layout (plan, 1, 0, 0, 0.0);
    // Three bars of two slots plus a cadence bar with one: 3 x 2 + 1 = 7.
    EXPECT_EQ (slow.size(), 7u);
    const auto fast = layout (plan, 1, 0, 0, 240.0);
    EXPECT_EQ (fast.size(), 4u);
    // A 3/4 bar split in two: two beats, then one.
    const auto waltz = layout (plan, 1, 0, 0, 0.0, 3, 4);
    ASSERT_GE (waltz.size(), 2u);
    // The split falls on a beat, not at half of the 1440 ticks, which would be 720.
    EXPECT_EQ (waltz[0].length, 960);
    EXPECT_EQ (waltz[1].length, 480);
    EXPECT_FALSE (waltz[1].downbeat);
    // A bar of fewer than two beats has one slot.
    const auto tiny = layout (plan, 1, 0, 0, 0.0, 1, 4);
    EXPECT_EQ (tiny.size(), 4u);
}

TEST (HarmonicSlots, KeysWrapAndSingleSlotGroupsForceOnlyTheirSlot)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 1, 1, 3), makeSection ("B", 2, 1, -4) };
    const auto slots = layout (plan, 15, 11);
    ASSERT_FALSE (slots.empty());
    // Keys wrap at 12: (11 + 3) % 12 = 2 for the first section, and 11 - 4 = 7 for the last.
    EXPECT_EQ (slots.front().key, 2);
    EXPECT_EQ (slots.back().key, 7);
    // Section A has one slot: its cadence (modulating, to the next key) forces that slot alone.
    EXPECT_EQ (slots.front().section, 0);
    EXPECT_GE (slots.front().root, 0);
}

TEST (HarmonicSlots, PopularHalfCadenceEndingBecomesTwoFive)
{
    FormPlan plan;
    plan.name = "Prueba";
    plan.sections = { makeSection ("A", 4, 1, 0) };
    plan.endingKind = 2;
    const auto slots = layout (plan, 16, 0, 0, 60.0);
    // Two slots must exist before size() - 2 is used as an index, as the unsigned subtraction
    // would wrap.
    ASSERT_GE (slots.size(), 2u);
    const auto& ii = slots[slots.size() - 2];
    const auto& v = slots.back();
    EXPECT_EQ (ii.bar, v.bar);
    EXPECT_EQ (ii.root, 2);
    EXPECT_TRUE (ii.minor);
    EXPECT_EQ (v.root, 7);
    EXPECT_TRUE (v.dominant);
    // The pair shares one 4/4 bar, 4 x 480 ticks, so the split adds no time.
    EXPECT_EQ (ii.length + v.length, 1920);
}

// slotMainPitchClass weighs notes by how long they sound in the span and by where they fall, then
// reports a pitch class: 64 % 12 = 4.
TEST (HarmonicHelpers, MainPitchClassAndOnsets)
{
    NoteList notes{ Note{ 64, 0, 480, 90, 0, 0 }, Note{ 60, 480, 480, 90, 0, 0 } };
    // Equal weight (both 480 x 1.6 vs 480 x 1.15 is not equal) -> E wins.
    EXPECT_EQ (slotMainPitchClass (0, 960, notes, 480), 4);
    // Exactly equal weight: the lower pitch class.
    NoteList tie{ Note{ 64, 0, 960, 90, 0, 0 }, Note{ 60, 0, 960, 90, 0, 0 } };
    EXPECT_EQ (slotMainPitchClass (0, 960, tie, 480), 0);
    // Both notes end at tick 960, so nothing sounds between 2000 and 2100.
    EXPECT_EQ (slotMainPitchClass (2000, 100, tie, 480), -1);
    // No pitch class reaches 35 %.
    NoteList spread;
    for (int p = 0; p < 4; ++p)
        spread.push_back (Note{ 60 + p, 0, 480, 90, 0, 0 });
    // Four equal notes have 25 % each.
    EXPECT_EQ (slotMainPitchClass (0, 480, spread, 480), -1);

    FormPlan plan;
    plan.sections = { makeSection ("A", 2, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    // The notes are out of order, yet onsets must come back sorted by offset and then pitch.
    // Offsets count from the start of the bar, so 1920 + 480 in bar 1 gives 480.
    NoteList bar{ Note{ 67, 1920 + 480, 480, 90, 0, 0 }, Note{ 65, 1920, 480, 90, 0, 0 },
                  Note{ 60, 1920, 480, 90, 0, 0 } };
    const auto onsets = barMelodyOnsets (bar, map, 1);
    ASSERT_EQ (onsets.size(), 3u);
    EXPECT_EQ (onsets[0], std::make_pair (0, 60));
    EXPECT_EQ (onsets[1], std::make_pair (0, 65));
    EXPECT_EQ (onsets[2], std::make_pair (480, 67));
    EXPECT_TRUE (barMelodyOnsets (bar, map, 5).empty());
}

// The indexed notes give what the plain scan gives, on lists out of start
// order with shared starts, silent and very long notes, and on empty or
// reversed spans.
TEST (HarmonicHelpers, IndexedMainPitchClassMatchesTheScan)
{
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same trials on
    // each run.
    uint32_t x = 12345u;
    const auto next = [&x] (uint32_t n)
    {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are shifted out
        // before the remainder.
        return (int) ((x >> 8) % n);
    };
    for (int trial = 0; trial < 300; ++trial)
    {
        NoteList notes;
        const int count = next (40);
        for (int i = 0; i < count; ++i)
        {
            const int kind = next (10);
            // One kind gives silent notes, one lengths from 0 down to -199, and one lengths up to
            // 19999, which can sound far past later starts.
            const int length = kind == 0 ? 0 : kind == 1 ? -next (200) : kind == 2 ? next (20000) : 1 + next (1000);
            notes.push_back (Note{ 48 + next (24), next (40) * 120, length, 90, 0, 0 });
        }
        const NotesInStartOrder byStart (notes);
        for (int q = 0; q < 40; ++q)
        {
            // Spans can begin before the first note, down to -200, and after the last possible
            // start, 39 x 120 = 4680.
            const int start = next (5200) - 200;
            const int length = q % 10 == 0 ? -next (500) : next (2000);
            const int beat = 1 + next (600);
            EXPECT_EQ (slotMainPitchClass (start, length, byStart, beat),
                       slotMainPitchClass (start, length, notes, beat))
                << "trial " << trial << " span " << start << "+" << length;
        }
    }
}

TEST (HarmonicHelpers, SectionTests)
{
    FormPlan plan;
    plan.sections = { makeSection ("Expo", 8, 1, 0), makeSection ("Transición", 4, 1, 0), makeSection ("Expo", 8, 1, 0),
                      makeSection ("Coda", 8, 1, 0) };
    // A return repeats the name of an earlier section: the second Expo does, the first has nothing
    // before it.
    EXPECT_FALSE (isReturnSection (plan, 0));
    EXPECT_FALSE (isReturnSection (plan, 1));
    EXPECT_TRUE (isReturnSection (plan, 2));
    EXPECT_FALSE (isReturnSection (plan, 3));
    EXPECT_TRUE (isClosingSection (plan, 3, 1));
    // Styles 1 and 5 both belong to family 0, so the family alone does not decide whether a coda
    // closes.
    EXPECT_FALSE (isClosingSection (plan, 3, 5));
    EXPECT_FALSE (isClosingSection (plan, 3, 4)); // family 2
    EXPECT_FALSE (isClosingSection (plan, 9, 1));
    // The coda is closing in style 1, so the search falls back to section 2; in style 0 it counts
    // as an ordinary section.
    EXPECT_EQ (lastLongNonClosingSection (plan, 1), 2);
    EXPECT_EQ (lastLongNonClosingSection (plan, 0), 3);
    EXPECT_TRUE (isDevelopmentSection (makeSection ("Desarrollo B", 4, 1, 0)));
    for (int s = 0; s < 13; ++s)
        EXPECT_EQ (isMinorHeptatonic (s), s == 1 || s == 2 || s == 5 || s == 8 || s == 9) << s;
}

TEST (HarmonicSlots, CadentialSixFourSplitKeepsOrderAndDuration)
{
    // Style 11 at a fast tempo: one slot per bar; every first phrase group of
    // a section ends on a half cadence whose V may split into I6/4 - V.
    FormPlan plan;
    plan.name = "Prueba";
    for (int i = 0; i < 6; ++i)
        plan.sections.push_back (makeSection (std::string (1, (char) ('A' + i)), 8, 1, 0));
    const auto map = buildBarMap (plan, 480, 4, 4);
    NoteList notes;
    // Each bar holds C for its first half and D for its second, so the melody fits a I6/4 and then
    // a V.
    for (int b = 0; b < 48; ++b)
    {
        notes.push_back (Note{ 72, b * 1920, 960, 90, 0, 0 });
        notes.push_back (Note{ 74, b * 1920 + 960, 960, 90, 0, 0 });
    }
    auto slots = layoutHarmonicSlots (plan, map, 11, 0, 0, 480, 4, formIntensityCurve (plan, 11), 200.0);
    // planAppliedDominants changes its argument, so the old slots are copied for the count at the
    // end.
    const auto before = slots;
    planAppliedDominants (slots, notes, map, 11, 480, 4);
    ASSERT_GT (slots.size(), before.size());
    int64_t total = 0;
    for (size_t k = 0; k < slots.size(); ++k)
    {
        total += slots[k].length;
        if (k > 0)
            ASSERT_EQ (slots[k - 1].start + slots[k - 1].length, slots[k].start);
    }
    EXPECT_EQ (total, 48 * 1920);
    int sixFours = 0;
    // A pair shows as a tonic root over pedal 7 with the next slot in the same bar; stopping one
    // short keeps k + 1 in range.
    for (size_t k = 0; k + 1 < slots.size(); ++k)
        if (slots[k].pedal == 7 && slots[k].root == 0 && slots[k + 1].bar == slots[k].bar)
        {
            ++sixFours;
            EXPECT_EQ (slots[k].length, 960);
            EXPECT_EQ (slots[k + 1].root, 7);
            EXPECT_TRUE (slots[k + 1].dominant);
            EXPECT_FALSE (slots[k + 1].downbeat);
        }
    // A split adds one slot, so the growth must equal the number of pairs found.
    EXPECT_EQ ((size_t) sixFours, slots.size() - before.size());
}
