#include "harmony/HarmonicPasses.h"
#include "form/BarMap.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StylePasses.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
HarmonicSlotList barSlots (int count, int firstBar = 0, int length = 1920)
{
    HarmonicSlotList slots;
    for (int k = 0; k < count; ++k)
    {
        HarmonicSlot s;
        s.start = (firstBar + k) * length;
        s.length = length;
        s.bar = firstBar + k;
        slots.push_back (s);
    }
    return slots;
}

NoteList line (std::initializer_list<int> pitches, int firstBar = 0, int length = 1920)
{
    NoteList notes;
    int k = firstBar;
    for (int p : pitches)
        notes.push_back (Note{ p, (k++) * length, length, 90, 16, 0 });
    return notes;
}

// A plain C major triad on every slot.
ChordList plainChordsOver (const HarmonicSlotList& slots)
{
    ChordList chords;
    for (const auto& s : slots)
    {
        Chord c = initChord();
        c.start = s.start;
        c.length = s.length;
        chords.push_back (c);
    }
    return chords;
}
} // namespace

TEST (HarmonicPatterns, ThreeTwoOneSevenAtAGroupStart)
{
    // Over many bars the pattern is either left out or written whole, more
    // often written than not.
    int applied = 0, skipped = 0;
    for (int bar = 0; bar < 60; ++bar)
    {
        auto slots = barSlots (4, bar);
        applyHarmonicPatterns (slots, line ({ 64, 62, 60, 59 }, bar), 1, 480, 4, { false });
        if (slots[0].root == -1)
        {
            ++skipped;
            EXPECT_EQ (slots, barSlots (4, bar)) << bar;
            continue;
        }
        ++applied;
        EXPECT_EQ (slots[0].root, 0);
        EXPECT_EQ (slots[1].root, 7);
        EXPECT_EQ (slots[1].bass, 11);
        EXPECT_EQ (slots[2].root, 9);
        EXPECT_TRUE (slots[2].minor);
        EXPECT_EQ (slots[3].root, 4);
        EXPECT_TRUE (slots[3].minor);
        EXPECT_EQ (slots[3].bass, 7);
        for (const auto& s : slots)
            EXPECT_TRUE (s.patternFixed);
    }
    EXPECT_GT (applied, skipped);
    EXPECT_GT (applied, 0);
    EXPECT_GT (skipped, 0);
    // Not for a film style.
    auto film = barSlots (4);
    applyHarmonicPatterns (film, line ({ 64, 62, 60, 59 }), 4, 480, 4, { false });
    EXPECT_EQ (film[0].root, -1);
}

TEST (HarmonicPatterns, ForcedFourthSlot)
{
    int applied = 0;
    for (int bar = 0; bar < 60; ++bar)
    {
        // 6-5-4-3 over a forced tonic: where written, the tonic stays as it was.
        auto slots = barSlots (4, bar);
        forceSlotChord (slots[3], 0, false);
        const auto forced = slots[3];
        applyHarmonicPatterns (slots, line ({ 69, 67, 65, 64 }, bar), 1, 480, 4, { false });
        EXPECT_EQ (slots[3], forced) << bar;
        if (slots[0].root != -1)
        {
            ++applied;
            EXPECT_EQ (slots[0].root, 5) << bar;
            EXPECT_EQ (slots[2].root, 7) << bar;
        }
        // 1-6-2-7 (P3) with the fourth slot forced is dropped altogether.
        auto dropped = barSlots (4, bar);
        forceSlotChord (dropped[3], 0, false);
        applyHarmonicPatterns (dropped, line ({ 60, 69, 62, 71 }, bar), 1, 480, 4, { false });
        EXPECT_EQ (dropped[0].root, -1) << bar;
    }
    EXPECT_GT (applied, 0);
}

TEST (ParallelSixths, StepwiseDescentInStyleZero)
{
    auto slots = barSlots (4);
    planParallelSixths (slots, line ({ 67, 65, 64, 62 }), 0, 480, 4);
    const int roots[] = { 7, 5, 4, 2 }, basses[] = { 11, 9, 7, 5 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (slots[(size_t) k].root, roots[k]) << k;
        EXPECT_EQ (slots[(size_t) k].bass, basses[k]) << k;
    }
    EXPECT_TRUE (slots[0].dominant);
    EXPECT_TRUE (slots[2].minor && slots[3].minor);
    auto two = barSlots (3);
    planParallelSixths (two, line ({ 67, 65, 72 }), 0, 480, 4);
    EXPECT_EQ (two[0].root, -1);
}

TEST (HarmonicRhythm, HeldNotesSplitAndArpeggiosMerge)
{
    auto held = barSlots (1);
    adjustHarmonicRhythm (held, line ({ 64 }), 2, 480, 4);
    ASSERT_EQ (held.size(), 2u);
    EXPECT_EQ (held[0].length, 960);
    EXPECT_EQ (held[1].start, 960);
    EXPECT_FALSE (held[1].downbeat);
    EXPECT_EQ (held[0].heldPitch, 4);
    EXPECT_EQ (held[1].heldPitch, 4);

    auto waltz = barSlots (1, 0, 1440);
    adjustHarmonicRhythm (waltz, line ({ 64 }, 0, 1440), 2, 480, 4);
    EXPECT_EQ (waltz.size(), 1u);

    HarmonicSlotList pair = barSlots (2, 0, 960);
    pair[0].bar = pair[1].bar = 0;
    pair[1].downbeat = false;
    NoteList arpeggio;
    const int pitches[] = { 60, 64, 67, 72, 67, 64, 60, 55 };
    for (int k = 0; k < 8; ++k)
        arpeggio.push_back (Note{ pitches[k], k * 240, 240, 90, 16, 0 });
    adjustHarmonicRhythm (pair, arpeggio, 2, 480, 4);
    ASSERT_EQ (pair.size(), 1u);
    EXPECT_EQ (pair[0].length, 1920);
}

TEST (ContinueSequences, DevelopmentUnitOneStepLower)
{
    std::vector<Section> sections{ makeSection ("Desarrollo", 8, 1, 0) };
    auto slots = barSlots (8);
    // Bars 0-1: E then D; bars 2-3 a step lower: D then C; bars 4-5 again lower.
    const auto notes = line ({ 64, 62, 62, 60, 60, 59, 67, 60 });
    ChordList chords = plainChordsOver (slots);
    chords[0].root = 0; // C
    chords[1].root = 7; // G
    chords[1].dominant = true;
    const auto before = chords;
    continueSequences (chords, slots, sections, notes, 1, 480, 4);
    EXPECT_EQ (chords[2].root, 11) << "C one degree lower is B diminished";
    EXPECT_EQ (chords[2].fifthInterval, 6);
    EXPECT_EQ (chords[3].root, 5) << "G one degree lower is F";
    EXPECT_EQ (chords[2].start, before[2].start);

    // Shift 0: the melody repeats at the same pitch; nothing is copied.
    auto same = before;
    continueSequences (same, slots, sections, line ({ 64, 62, 64, 62, 60, 60, 60, 60 }), 1, 480, 4);
    EXPECT_EQ (same[2].root, 0);
    EXPECT_EQ (same[3].root, 0);
    // Popular styles never.
    auto band = before;
    continueSequences (band, slots, sections, notes, 15, 480, 4);
    EXPECT_EQ (band, before);
}

TEST (StylePasses, SplitsKeepFirstAndLastAndEndingKindTwo)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 6, 1, 0) };
    const auto slots = barSlots (6);
    ChordList chords = plainChordsOver (slots);
    chords[4].root = 7; // V before the final tonic
    for (int seed = 0; seed < 64; ++seed)
    {
        plan.seed = seed;
        plan.endingKind = seed % 2 == 0 ? 2 : 1;
        auto out = chords;
        applyStylePasses (out, slots, plan, {}, 2, 0, 480, 4, 480);
        EXPECT_EQ (out.front().start, 0);
        EXPECT_EQ (out.front().length, 1920) << "the first chord is never split";
        int64_t total = 0;
        for (size_t k = 0; k < out.size(); ++k)
        {
            total += out[k].length;
            if (k > 0)
                EXPECT_EQ (out[k - 1].start + out[k - 1].length, out[k].start);
        }
        EXPECT_EQ (total, 6 * 1920);
        if (plan.endingKind == 2)
            EXPECT_EQ (out.back().length, 1920);
    }
}

TEST (StylePasses, PicardyThirdDependsOnlyOnTheSeed)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 2, 1, 0) };
    auto slots = barSlots (2);
    for (auto& s : slots)
        s.scale = 1;
    ChordList chords (2, initChord());
    chords[0].root = 7;
    chords[1].start = 1920;
    chords[1].length = 1920;
    chords[1].minor = true;
    // The same seed lifts the third or not every time; over many seeds
    // most lift and some do not. An E flat in the melody keeps it minor.
    int lifted = 0;
    const int seeds = 200;
    for (int seed = 0; seed < seeds; ++seed)
    {
        plan.seed = seed;
        auto out = chords;
        applyStylePasses (out, slots, plan, line ({ 67, 67 }), 0, 1, 480, 4, 480);
        auto again = chords;
        applyStylePasses (again, slots, plan, line ({ 67, 67 }), 0, 1, 480, 4, 480);
        EXPECT_EQ (again.back().minor, out.back().minor) << seed;
        lifted += !out.back().minor;
        auto withEflat = chords;
        applyStylePasses (withEflat, slots, plan, line ({ 67, 63 }), 0, 1, 480, 4, 480);
        EXPECT_TRUE (withEflat.back().minor);
    }
    EXPECT_GT (lifted, seeds / 2);
    EXPECT_LT (lifted, seeds);
}

TEST (StylePasses, PlannedDominantBeforeMinorBecomesLeadingToneSeventh)
{
    // E7 (planned) resolving to A minor, over many starts: in the styles
    // that admit it the dominant becomes G sharp diminished at some starts
    // and stays at the others; the other styles always keep it.
    FormPlan plan;
    plan.sections = { makeSection ("A", 2, 1, 0) };
    std::map<int, int> changed;
    for (int start = 0; start < 60 * 1920; start += 1920)
    {
        auto slots = barSlots (2, start / 1920);
        for (auto& s : slots)
        {
            s.key = 9;
            s.scale = 1;
        }
        ChordList chords (2, initChord());
        chords[0].root = 4;
        chords[0].dominant = chords[0].seventh = chords[0].planned = true;
        chords[0].start = start;
        chords[0].length = 1920;
        chords[1].root = 9;
        chords[1].minor = true;
        chords[1].start = start + 1920;
        chords[1].length = 1920;
        for (int style : { 2, 3, 4, 7, 8, 10, 1, 13, 15 })
        {
            auto out = chords;
            applyStylePasses (out, slots, plan, {}, style, 1, 480, 4, 480);
            if (out[0].root == 4)
                continue;
            ++changed[style];
            EXPECT_EQ (out[0].root, 8) << style; // G sharp diminished seventh
            EXPECT_TRUE (out[0].minor && out[0].seventh) << style;
            EXPECT_EQ (out[0].fifthInterval, 6) << style;
            EXPECT_EQ (out[0].seventhInterval, 9) << style;
            EXPECT_FALSE (out[0].dominant) << style;
        }
    }
    for (int style : { 2, 3, 4, 7, 8, 10 })
    {
        EXPECT_GT (changed[style], 0) << style;
        EXPECT_LT (changed[style], 60) << style;
    }
    for (int style : { 1, 13, 15 })
        EXPECT_EQ (changed[style], 0) << style;
}

namespace
{
// One chord per bar slot in C major: (root, minor) pairs.
ChordList barChords (std::initializer_list<std::pair<int, bool>> roots)
{
    ChordList chords;
    int k = 0;
    for (const auto& [root, minor] : roots)
    {
        Chord c = initChord();
        c.root = root;
        c.minor = minor;
        c.dominant = !minor && root == 7;
        c.start = (k++) * 1920;
        c.length = 1920;
        chords.push_back (c);
    }
    return chords;
}
} // namespace

TEST (StylePasses, IdiomsOfTheClassicalAndRomanticStyles)
{
    FormPlan plan;
    plan.endingKind = 2; // keeps the final tonic whole
    plan.sections = { makeSection ("A", 3, 1, 0) };
    const auto slots = barSlots (3);

    // V -> IV takes the sixth in the bass (family 0).
    auto v4 = barChords ({ { 7, false }, { 5, false }, { 0, false } });
    applyStylePasses (v4, slots, plan, {}, 1, 0, 480, 4, 480);
    EXPECT_EQ (v4[1].bass, 9);

    // A seventh survives only when the chord before prepares it.
    for (const auto& [before, kept] : { std::pair{ 0, true }, std::pair{ 7, false } })
    {
        auto sevenths = barChords ({ { before, false }, { 2, true }, { 0, false } });
        sevenths[1].seventh = true;
        applyStylePasses (sevenths, slots, plan, {}, 1, 0, 480, 4, 480);
        EXPECT_EQ (sevenths[1].seventh, kept) << before;
    }

    // A dominant resolving down a fifth gains its ninth unless the melody has it.
    for (const auto& [pitch, kind] : { std::pair{ 67, 1 }, std::pair{ 69, 0 } })
    {
        auto ninth = barChords ({ { 7, false }, { 0, false }, { 0, false } });
        applyStylePasses (ninth, slots, plan, NoteList{ Note{ pitch, 0, 1920, 90, 16, 0 } }, 2, 0, 480, 4, 480);
        EXPECT_EQ (ninth[0].kind, kind) << pitch;
    }

    // The last slot of a dominant pedal takes the flat ninth.
    auto pedal = slots;
    pedal[0].dominantPedal = pedal[1].dominantPedal = true;
    auto flat = barChords ({ { 7, false }, { 7, false }, { 0, false } });
    applyStylePasses (flat, pedal, plan, {}, 1, 0, 480, 4, 480);
    EXPECT_EQ (flat[0].kind, 0);
    EXPECT_EQ (flat[1].kind, 4);
    EXPECT_TRUE (flat[1].dominant);
}

TEST (StylePasses, MinorVariationTakesTheThemesOpeningAsFlatSixAndTwo)
{
    FormPlan plan;
    plan.name = "Tema y variaciones";
    plan.sections = { makeSection ("Tema", 4, 1, 0), makeSection ("Variacion 1", 4, 1, 0),
                      makeSection ("Variacion 2", 4, 1, 0) };
    auto slots = barSlots (12);
    ChordList chords;
    for (auto& s : slots)
    {
        s.section = s.bar / 4;
        s.scale = s.section == 1 ? 1 : 0; // the contrasting section is minor
        Chord c = initChord();
        c.start = s.start;
        c.length = s.length;
        c.root = 7;
        chords.push_back (c);
    }
    // I-IV on the second and third bar of every section.
    for (int bar : { 1, 5, 9 })
    {
        chords[(size_t) bar].root = 0;
        chords[(size_t) bar + 1].root = 5;
    }
    auto out = chords;
    applyStylePasses (out, slots, plan, {}, 1, 0, 480, 4, 480);
    EXPECT_EQ (out[5].root, 8);
    EXPECT_FALSE (out[5].minor);
    EXPECT_EQ (out[6].root, 2);
    EXPECT_TRUE (out[6].minor);
    EXPECT_EQ (out[6].fifthInterval, 6);
    EXPECT_EQ (out[6].bass, 5);
    EXPECT_EQ (out[9], chords[9]) << "the major variation keeps the theme's chords";

    // A melody note outside the new chord at its start keeps the old one.
    auto clash = chords;
    applyStylePasses (clash, slots, plan, NoteList{ Note{ 67, 5 * 1920, 1920, 90, 16, 0 } }, 1, 0, 480, 4, 480);
    EXPECT_EQ (clash[5].root, 0);
    EXPECT_EQ (clash[6].root, 2);
}
