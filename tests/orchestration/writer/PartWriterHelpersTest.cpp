/*
 * Pins down the small functions the part writers build on: placing pitches in a window, asking
 * about chords, finding bars and sections, grouping beats and tuning the timpani. Most tests are
 * tables of hand-worked values that include the edges, such as empty lists, ticks before the first
 * chord and bars past the plan's end. One test instead compares two ways of computing section
 * levels over pseudo-random plans. The tests share no state and can run in any order.
 */
#include "orchestration/writer/PartWriterHelpers.h"
#include "harmony/ChordVoicing.h"
#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using cantabel::test::chordOf;
using cantabel::test::noteOf;
using cantabel::test::planOf;

namespace
{
// Bars of equal length laid end to end from tick 0; with the default length, bar 2 starts at 3840.
BarMap barsOf (int count, int length = 1920)
{
    BarMap map;
    for (int i = 0; i < count; ++i)
    {
        map.barStarts.push_back (i * length);
        map.barLengths.push_back (length);
    }
    return map;
}
} // namespace

TEST (PitchPlacement, ExamplesOfThePlacementRules)
{
    struct Case
    {
        const char* what;
        int got, expected;
    };
    // The variants differ when no pitch of the class fits. The plain search folds and clamps, so
    // 72 goes to 60 and then to 62, which is no longer a C. The or-low form returns the window's
    // low bound, and the voice form keeps the pitch class and leaves the window, giving 40 for an
    // E in 48..50. Scale degrees count from 0 and wrap by floor division: -8 is two octaves down
    // plus degree 6, so 60 - 24 + 11 = 47.
    const Case cases[] = {
        { "nearest C to 74 in 62..88", nearestPitchOfClass (0, 74, 62, 88), 72 },
        { "the target itself", nearestPitchOfClass (6, 66, 60, 72), 66 },
        { "tie goes to the lower", nearestPitchOfClass (3, 69, 55, 80), 63 },
        { "no C in 62..66: 72 folded, clamped", nearestPitchOfClass (0, 74, 62, 66), 62 },
        { "two octaves up from a low target", nearestPitchOfClass (7, 20, 40, 50), 43 },
        { "or-low: no C in 62..66", nearestPitchOfClassOrLow (0, 74, 62, 66), 62 },
        { "or-low searches three octaves down", nearestPitchOfClassOrLow (0, 90, 46, 50), 48 },
        { "or-low: nothing fits", nearestPitchOfClassOrLow (0, 90, 50, 56), 50 },
        { "voice: fallback below the window", voicePitchOfClass (4, 60, 48, 50), 40 },
        { "voice: found inside", voicePitchOfClass (4, 60, 48, 70), 64 },
        { "alto floor 55", altoPitchOfClass (7, 50, 70), 55 },
        { "fold up", foldIntoRange (30, 36, 62), 42 },
        { "fold down", foldIntoRange (80, 36, 62), 56 },
        { "fold narrow window clamps", foldIntoRange (61, 62, 66), 62 },
        { "fold inside stays", foldIntoRange (50, 36, 62), 50 },
        { "pitch class of a negative pitch", pitchClassOf (-1), 11 },
        { "degree -1 in C major", scaleDegreePitch (60, { 0, 2, 4, 5, 7, 9, 11 }, -1), 59 },
        { "degree 9 in C major", scaleDegreePitch (60, { 0, 2, 4, 5, 7, 9, 11 }, 9), 76 },
        { "degree -8 in C major", scaleDegreePitch (60, { 0, 2, 4, 5, 7, 9, 11 }, -8), 47 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;
}

TEST (PitchPlacement, WildValuesStayBoundedAndInTheWindow)
{
    // Folding down stops in the top octave of the window, 51 to 62, and folding up stops in the
    // bottom one, 36 to 47. The expected values use 64-bit arithmetic because INT_MIN - 36
    // overflows an int, and the second remainder turns C++'s negative result into 0 to 11.
    EXPECT_EQ (foldIntoRange (INT_MAX, 36, 62), 51 + (int) (((int64_t) INT_MAX - 51) % 12));
    EXPECT_EQ (foldIntoRange (INT_MIN, 36, 62), 36 + (int) ((((int64_t) INT_MIN - 36) % 12 + 12) % 12));
    for (int pc = 0; pc < 12; ++pc)
        for (int target : { -500, 0, 60, 127, 900 })
        {
            // The window 40..80 is wider than an octave, so it holds every pitch class and the
            // result must keep its class however far away the target is.
            const int p = nearestPitchOfClass (pc, target, 40, 80);
            EXPECT_GE (p, 40);
            EXPECT_LE (p, 80);
            EXPECT_EQ (pitchClassOf (p), pc) << pc << " " << target;
        }
    // An inverted window must not hang or leave the two bounds.
    const int p = foldIntoRange (60, 70, 50);
    EXPECT_TRUE (p == 50 || p == 70);
}

TEST (PitchPlacement, CandidatesAndDoublingVoice)
{
    std::vector<int> list;
    addCandidatePitch (list, 60, 55, 70);
    addCandidatePitch (list, 60, 55, 70);
    addCandidatePitch (list, 72, 55, 70);
    addCandidatePitch (list, 55, 55, 70);
    // The repeated 60 and the 72 above the window are skipped, the low bound itself is accepted,
    // and the order of adding is kept.
    EXPECT_EQ (list, (std::vector<int>{ 60, 55 }));

    const Chord c = chordOf (0, false, 0, 1920);
    const ChordTones tones = chordTones (c);
    // A third the voicing put in the bass is not doubled: the fifth, nearer.
    EXPECT_EQ (placeDoublingVoice (Voicing{ 52, 60, 67 }, c, tones, 55, 79), 67);
    // The root when it is nearer.
    EXPECT_EQ (placeDoublingVoice (Voicing{ 52, 60, 67 }, c, tones, 55, 65), 60);
    // A chord with its bass set may double it.
    Chord pedal = c;
    // With the pedal set to E, the bass note 52 may be doubled and comes back an octave higher as
    // 64. The next check does the same for a root in the bass, 48 to 60.
    pedal.pedal = 4;
    EXPECT_EQ (placeDoublingVoice (Voicing{ 52, 60, 67 }, pedal, tones, 55, 79), 64);
    EXPECT_EQ (placeDoublingVoice (Voicing{ 48, 52, 55 }, c, tones, 55, 79), 60);
}

TEST (ChordQueries, MembersSetsAndScales)
{
    Chord g7 = chordOf (7, false, 0, 1920);
    // The dominant flag alone does not make F a member of the chord; the seventh flag has to be
    // set as well.
    g7.dominant = true;
    EXPECT_TRUE (isChordMember (g7, 71));
    EXPECT_FALSE (isChordMember (g7, 65)); // the seventh only with the flag
    g7.seventh = true;
    EXPECT_TRUE (isChordMember (g7, 65));
    Chord dim = chordOf (11, true, 0, 1920);
    // The altered fifth replaces the perfect one: 11 + 6 wraps to 5, so F belongs to the chord and
    // F sharp, pitch class 6, does not.
    dim.fifthInterval = 6;
    EXPECT_TRUE (isChordMember (dim, 5));
    EXPECT_FALSE (isChordMember (dim, 6));

    // The first argument says how many entries count. Pitch 70 is pitch class 10, the fourth
    // entry, so it is found with a count of 4 but not with 3.
    const int tones[] = { 0, 4, 7, 10 };
    EXPECT_TRUE (isInPitchClassSet (3, tones, 67));
    EXPECT_FALSE (isInPitchClassSet (3, tones, 70));
    EXPECT_TRUE (isInPitchClassSet (4, tones, 70));
    EXPECT_FALSE (isInPitchClassSet (0, tones, 60));
    EXPECT_TRUE (isInPitchClassSet (9, tones, 58)); // n beyond the list reads the list only

    // Scale steps are relative to the key: 61 - 2 = 59 is pitch class 11, which is in the list,
    // while 60 - 2 = 58 is 10, which is not. An empty scale contains no tone.
    const std::vector<int> major{ 0, 2, 4, 5, 7, 9, 11 };
    EXPECT_TRUE (isScaleTone (major, 2, 61)); // C# in D major
    EXPECT_FALSE (isScaleTone (major, 2, 60));
    EXPECT_FALSE (isScaleTone ({}, 0, 60));
    EXPECT_TRUE (isRootOrScaleTone (major, chordOf (10, false, 0, 1), 0, 58)); // root outside the key
    EXPECT_TRUE (isRootOrScaleTone (major, chordOf (0, false, 0, 1), 0, -1));
    EXPECT_FALSE (isRootOrScaleTone (major, chordOf (0, false, 0, 1), 0, 61));
}

TEST (ChordQueries, ChordAtTickAndBass)
{
    ChordList chords{ chordOf (0, false, 480, 960), chordOf (7, false, 1440, 960), chordOf (5, false, 2400, 480) };
    // A pedal on pitch class 0 counts as a set bass, so zero must not be read as "none".
    chords[1].pedal = 0;
    // A chord answers from its start tick until the next one starts, and the last chord answers
    // for any later tick. Before the first chord there is no answer, unless the caller asks for
    // the first chord instead.
    EXPECT_EQ (chordAtTick (chords, 0), nullptr);
    EXPECT_EQ (chordAtTick (chords, 480), &chords[0]);
    EXPECT_EQ (chordAtTick (chords, 1439), &chords[0]);
    EXPECT_EQ (chordAtTick (chords, 1440), &chords[1]);
    EXPECT_EQ (chordAtTick (chords, 99999), &chords[2]);
    EXPECT_EQ (chordAtOrFirst (chords, 0), &chords[0]);
    EXPECT_EQ (chordAtOrFirst ({}, 0), nullptr);
    EXPECT_FALSE (chordHasBassAt (chords, 479));
    EXPECT_FALSE (chordHasBassAt (chords, 1000));
    EXPECT_TRUE (chordHasBassAt (chords, 1440));
    EXPECT_TRUE (chordHasBassAt (chords, 2399));
    EXPECT_FALSE (chordHasBassAt (chords, 2880)); // after the last chord ends
    chords[2].bass = 9;
    EXPECT_TRUE (chordHasBassAt (chords, 2400)); // a slash chord's bass counts too
}

TEST (ChordQueries, ChordToneBelowClearAvoidsSecondsAgainstTheMelody)
{
    const Chord c = chordOf (0, false, 0, 1920);
    const ChordTones t = chordTones (c);
    // The search goes down from 76. E at 76 and C at 72 both lie two semitones from the melody's
    // 74, so G at 67 is the first clear tone.
    const NoteList melody{ noteOf (74, 0, 960) };
    EXPECT_EQ (chordToneBelowClear (t, c, melody, 480, 76, 60), 67); // E and C rub against D
    EXPECT_EQ (chordToneBelowClear (t, c, {}, 480, 76, 60), 76);
    // The melody note enters at 1800 and shares only 120 ticks with the chord, less than the 240
    // that would count. The later cases return -1 when no tone at or above the low limit is clear,
    // or when the upper limit lies below the low one.
    EXPECT_EQ (chordToneBelowClear (t, c, { noteOf (74, 1800, 480) }, 480, 76, 60), 76); // overlap under ppq/2
    EXPECT_EQ (chordToneBelowClear (t, c, { noteOf (61, 0, 1920) }, 480, 60, 60), -1);   // C against C#
    EXPECT_EQ (chordToneBelowClear (t, c, { noteOf (72, 0, 1920) }, 480, 60, 60), 60);   // octave is clear
    EXPECT_EQ (chordToneBelowClear (t, c, melody, 480, 59, 60), -1);
}

TEST (ChordQueries, ParallelsAndTendencies)
{
    using partwriter::isParallelPerfect;
    // The first pair is the upper voice before and after, the second pair the lower voice. Here 60
    // over 53 and 62 over 55 are both seven semitones.
    EXPECT_TRUE (isParallelPerfect (60, 62, 53, 55));  // fifths in similar motion
    EXPECT_FALSE (isParallelPerfect (60, 62, 53, 50)); // contrary motion
    EXPECT_FALSE (isParallelPerfect (60, 60, 53, 55)); // a repeated pitch never
    EXPECT_FALSE (isParallelPerfect (60, 62, 53, 53));
    EXPECT_TRUE (isParallelPerfect (60, 72, 48, 53));    // octave to fifth, both up
    EXPECT_FALSE (isParallelPerfect (60, 64, 53, 56));   // fifth to minor sixth
    // The leading colons are needed because the using declaration above makes the plain name mean
    // the part writer's version. That one also counts an octave moving to a fifth; the global one
    // does not.
    EXPECT_FALSE (::isParallelPerfect (60, 72, 48, 53)); // the voicing's own test differs here

    // Pitch class 11 has to rise by step and pitch class 5 has to fall by step, each only when its
    // flag is set. A broken tendency costs 30, and the two add up: with both set to class 5, the
    // move 65 to 67 costs 60.
    EXPECT_EQ (tendencyPenalty (true, 11, false, 5, 71, 72), 0);
    EXPECT_EQ (tendencyPenalty (true, 11, false, 5, 71, 67), 30);
    EXPECT_EQ (tendencyPenalty (true, 11, true, 5, 65, 64), 0);
    EXPECT_EQ (tendencyPenalty (false, 11, true, 5, 65, 67), 30);
    EXPECT_EQ (tendencyPenalty (true, 5, true, 5, 65, 67), 60);
}

TEST (PartsBarsSections, NotesBarsAndSections)
{
    NoteList part{ noteOf (60, 0, 960), noteOf (64, 480, 480), noteOf (67, 1920, 480) };
    // Both the 60 and the 64 sound at tick 600, and the later list entry wins. A note's end tick
    // is no longer part of it, so at 960 nothing sounds.
    EXPECT_EQ (pitchSoundingAt (part, 600), 64); // the last in list order
    EXPECT_EQ (pitchSoundingAt (part, 960), -1);
    // The result is an index into the part. Matching the start is not enough: the note at 480
    // lasts 480 ticks, so the chord of 960 ticks finds none.
    EXPECT_EQ (noteOfChord (part, chordOf (0, false, 480, 480)), 1);
    EXPECT_EQ (noteOfChord (part, chordOf (0, false, 480, 960)), -1);

    const BarMap map = barsOf (4);
    EXPECT_TRUE (isBarStart (map, 0));
    // Ticks at or before zero count as a bar start.
    EXPECT_TRUE (isBarStart (map, -5));
    EXPECT_TRUE (isBarStart (map, 3840));
    EXPECT_FALSE (isBarStart (map, 3841));
    EXPECT_FALSE (isBarStart (BarMap{}, 1920));

    const FormPlan plan = planOf ({ { 4, 0 }, { 8, 2 }, { 2, 1 } });
    struct Case
    {
        int bar, section, level;
        bool edge;
    };
    // Edges are a section's first bar and its last two. The second section covers bars 4 to 11, so
    // 4 and 10 are edges and 8 is not.
    const Case cases[] = {
        { 0, 0, 0, true },  { 1, 0, 0, false }, { 2, 0, 0, true },  { 3, 0, 0, true },
        { 4, 1, 2, true },  { 8, 1, 2, false }, { 10, 1, 2, true }, { 12, 2, 1, true },
        { 13, 2, 1, true }, { 14, 2, 1, true }, // past the end: the last section, level 1, an edge
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (sectionIndexOfBar (plan, c.bar), c.section) << c.bar;
        EXPECT_EQ (sectionLevelAtBar (plan, c.bar), c.level) << c.bar;
        EXPECT_EQ (isSectionEdgeBar (false, plan, c.bar), c.edge) << c.bar;
    }
    // Bar 5 of eight lies just before the last two bars. Passing true as the first argument makes
    // the same bar an edge, and so does a plan without sections.
    EXPECT_FALSE (isSectionEdgeBar (false, planOf ({ { 8, 1 } }), 5));
    EXPECT_TRUE (isSectionEdgeBar (true, planOf ({ { 8, 1 } }), 5));
    EXPECT_TRUE (isSectionEdgeBar (false, FormPlan{}, 5));
    EXPECT_EQ (sectionIndexOfBar (FormPlan{}, 5), 0);
    EXPECT_EQ (sectionLevelAtBar (FormPlan{}, 5), 1);
    // The level past the end is a fixed 1 and is not carried over from the last section, which has
    // level 2 here.
    EXPECT_EQ (sectionLevelAtBar (planOf ({ { 2, 2 } }), 7), 1);

    FormPlan metres = planOf ({ { 2, 1 }, { 2, 1 } });
    metres.sections[1].meterNum = 6;
    metres.sections[1].meterDen = 8;
    Melody melody;
    melody.timeNum = 3;
    melody.timeDen = 4;
    // A section without a metre of its own takes the melody's, as does a plan without sections.
    EXPECT_EQ (sectionMeterAtBar (metres, melody, 1), (Metre{ 3, 4 }));
    EXPECT_EQ (sectionMeterAtBar (metres, melody, 2), (Metre{ 6, 8 }));
    EXPECT_EQ (sectionMeterAtBar (FormPlan{}, melody, 0), (Metre{ 3, 4 }));
}

// The levels of every bar in one walk are the levels asked bar by bar, with
// empty and negative sections and bars past the plan's end.
TEST (PartsBarsSections, SectionLevelsByBarMatchTheBarByBarLevels)
{
    // A fixed start value gives the same plans on every run, so a failing trial can be repeated
    // from its number.
    uint32_t x = 99u;
    const auto next = [&x] (uint32_t n)
    {
        x = x * 1664525u + 1013904223u;
        // The lowest bits of a generator that wraps at a power of two repeat after very few steps,
        // so they are shifted out before the remainder is taken.
        return (int) ((x >> 8) % n);
    };
    for (int trial = 0; trial < 200; ++trial)
    {
        FormPlan plan;
        const int count = next (8);
        for (int i = 0; i < count; ++i)
        {
            Section s;
            // Every seventh trial draws lengths from -3 to 5, the others from 0 to 5. Sections
            // without bars must not shift the levels of those after them.
            s.bars = trial % 7 == 0 ? next (9) - 3 : next (6);
            s.level = next (3);
            plan.sections.push_back (s);
        }
        // The map has 0 to 29 bars whatever the plan's length, so it may end inside the plan or
        // run past it.
        const auto map = barsOf (next (30));
        const auto levels = sectionLevelsByBar (plan, map);
        ASSERT_EQ (levels.size(), map.barStarts.size());
        for (int bar = 0; bar < (int) levels.size(); ++bar)
            EXPECT_EQ (levels[(size_t) bar], sectionLevelAtBar (plan, bar)) << "trial " << trial << " bar " << bar;
    }
}

TEST (PartsBarsSections, MotifPreferenceAndSort)
{
    const NoteList melody{ noteOf (67, 1920, 240), noteOf (64, 2400, 240), noteOf (60, 100, 240),
                           noteOf (69, 1900, 240) };
    // Each pair is the offset from the bar's start and the interval from the bar's first note:
    // 2400 - 1920 = 480 and 64 - 67 = -3. The note at 1900 belongs to the bar before, although it
    // comes later in the list.
    const auto motif = barMotif (melody, barsOf (3), 1);
    EXPECT_EQ (motif, (std::vector<std::pair<int, int>>{ { 0, 0 }, { 480, -3 } }));
    EXPECT_TRUE (barMotif (melody, barsOf (3), 2).empty());

    // The order of the first list decides: 9 comes before 8 there, although 8 comes first in the
    // second list.
    EXPECT_EQ (firstInSet ({ 6, 7, 9, 8 }, { 0, 1, 8, 9 }), 9);
    EXPECT_EQ (firstInSet ({ 5 }, { 0, 1 }), -1);

    NoteList part{ noteOf (1, 480, 1), noteOf (2, 0, 1), noteOf (3, 480, 1), noteOf (4, 0, 1) };
    sortByStart (part);
    std::vector<int> order;
    for (const auto& n : part)
        order.push_back (n.pitch);
    // The pitches serve as labels. Notes with equal starts must keep their list order, 2 before 4
    // and 1 before 3.
    EXPECT_EQ (order, (std::vector<int>{ 2, 4, 1, 3 }));
}

TEST (BeatsAndTuning, PulseGroupsAndOnsets)
{
    struct Case
    {
        int n;
        std::vector<int> groups;
    };
    // Threes come first, but a remainder of four is split into two twos, so that no single pulse
    // is left over: 7 becomes 3, 2, 2 and 10 becomes 3, 3, 2, 2. Only a bar of one pulse gives a
    // group of one.
    const Case cases[] = {
        { 0, {} },          { -3, {} },         { 1, { 1 } },           { 2, { 2 } },
        { 3, { 3 } },       { 4, { 2, 2 } },    { 5, { 3, 2 } },        { 6, { 3, 3 } },
        { 7, { 3, 2, 2 } }, { 8, { 3, 3, 2 } }, { 10, { 3, 3, 2, 2 } }, { 11, { 3, 3, 3, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (groupPulses (c.n), c.groups) << c.n;

    // Onsets are counted in sixteenths. In 7/8 the groups of 3, 2 and 2 eighths last 6, 4 and 4
    // steps, hence 0, 6 and 10.
    EXPECT_EQ (onsetGridForBar (4, 4), (std::vector<int>{ 0, 4, 8, 12 }));
    EXPECT_EQ (onsetGridForBar (6, 8), (std::vector<int>{ 0, 6 }));
    EXPECT_EQ (onsetGridForBar (7, 8), (std::vector<int>{ 0, 6, 10 }));
    EXPECT_EQ (onsetGridForBar (2, 2), (std::vector<int>{ 0, 8 }));
    EXPECT_EQ (onsetGridForBar (3, 16), (std::vector<int>{ 0, 4, 8 }));
    EXPECT_EQ (onsetGridForBar (0, 4), (std::vector<int>{ 0 }));
}

TEST (BeatsAndTuning, AccentsAndTheirVelocities)
{
    // The downbeat gets 10, the middle beat 5, other beats 0, the eighths between them -6 and the
    // remaining sixteenths -12.
    const int common[16] = { 10, -12, -6, -12, 0, -12, -6, -12, 5, -12, -6, -12, 0, -12, -6, -12 };
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (accentForStep (step, 4, 4), common[step]) << step;
    EXPECT_EQ (accentForStep (6, 6, 8), 5);
    EXPECT_EQ (accentForStep (3, 6, 8), -12);
    EXPECT_EQ (accentForStep (4, 6, 8), -6);
    EXPECT_EQ (accentForStep (4, 3, 4), 0);   // three beats: no middle beat
    EXPECT_EQ (accentForStep (5, 4, 0), -12); // a zero denominator does not divide by zero

    // The results fit three fifths of the accent, cut toward zero: 10 adds 6, while -6 gives -3.6,
    // cut to -3, so 88 becomes 85.
    EXPECT_EQ (accentedVelocity (88, 10), 94);
    EXPECT_EQ (accentedVelocity (88, 5), 91);
    EXPECT_EQ (accentedVelocity (88, -6), 85);
    EXPECT_EQ (accentedVelocity (88, -12), 81);
}

TEST (BeatsAndTuning, TimpaniDrums)
{
    using Drums = std::array<int, 4>;
    EXPECT_EQ (timpaniTuning (0), (Drums{ 38, 43, 48, 53 }));
    EXPECT_EQ (timpaniTuning (2), (Drums{ 40, 45, 50, 55 }));
    // Keys wrap by octave in both directions, so -10 and 14 both mean key 2.
    EXPECT_EQ (timpaniTuning (-10), timpaniTuning (2));
    EXPECT_EQ (timpaniTuning (14), timpaniTuning (2));
    // Moving the C tuning up by the key would not do for high keys: 53 + 11 = 64 is well above the
    // limit of 57.
    for (int key = 0; key < 12; ++key)
        for (int drum : timpaniTuning (key))
        {
            EXPECT_GE (drum, 38) << key;
            EXPECT_LE (drum, 57) << key;
        }

    const Drums c = timpaniTuning (0);
    // The three pitch classes are tried in order and the first with a drum wins. C sharp has none
    // here, so the second call falls to C at 48 and the third, past 3 as well, to D at 38.
    EXPECT_EQ (tunedDrumFor (c, 7, 0, 5), 43);
    EXPECT_EQ (tunedDrumFor (c, 1, 0, 5), 48);
    EXPECT_EQ (tunedDrumFor (c, 1, 3, 2), 38);
    EXPECT_EQ (tunedDrumFor (c, 1, 1, 1), -1); // C sharp has no drum in C
}
