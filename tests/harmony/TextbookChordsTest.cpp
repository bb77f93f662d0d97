#include "form/BarMap.h"
#include "harmony/ChordCandidates.h"
#include "harmony/ChordsFromPath.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonicSlots.h"
#include "harmony/HarmonyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
HarmonicSlot slotAt (int start, int key, int scale, int bar = 0)
{
    HarmonicSlot s;
    s.start = start;
    s.length = 1920;
    s.bar = bar;
    s.key = key;
    s.scale = scale;
    return s;
}

using cantabel::test::candidate;

std::set<int> tones (const Chord& c)
{
    std::set<int> t{ pc12 (c.root), chordThirdPitchClass (c), pc12 (c.root + c.fifthInterval) };
    if (c.seventh)
        t.insert (chordSeventhPitchClass (c));
    return t;
}

// One chord from a one-candidate slot followed by a slot fixed to a chord.
Chord chordBefore (const Candidato& c, int style, int start, int key, int scale, int nextRoot)
{
    HarmonicSlotList slots{ slotAt (start, key, scale), slotAt (start + 1920, key, scale) };
    slots[1].root = nextRoot;
    std::vector<CandidateList> lists{ { c }, { candidate (nextRoot, false, 0) } };
    return buildChordsFromPath (slots, lists, { 0, 0 }, style, false, 0, {}, 480, 4)[0];
}
} // namespace

TEST (TextbookChords, AugmentedSixthsOnTheFlatSixth)
{
    Candidato six = candidate (8, false, 3, 1);
    six.seventhInterval = 10;
    six.augmentedSixth = true;
    struct Case
    {
        int type;
        const char* name;
        std::set<int> pitchClasses; // in C: Ab C (D | Eb) F#
    };
    const Case cases[] = {
        { 1, "Italian", { 8, 0, 6 } },
        { 2, "French", { 8, 0, 2, 6 } },
        { 3, "German", { 8, 0, 3, 6 } },
    };
    // Over many starts every chord is one of the three, spelt as its type
    // says over the flat sixth; each type turns up, the Italian most often.
    std::map<int, int> seen;
    for (int k = 0; k < 200; ++k)
    {
        const auto chord = chordBefore (six, 2, k * 1920, 0, 1, 7);
        const auto* c = std::find_if (std::begin (cases), std::end (cases),
                                      [&] (const Case& x) { return x.type == chord.augmentedSixth; });
        ASSERT_NE (c, std::end (cases)) << "start " << k * 1920 << ": type " << chord.augmentedSixth;
        ++seen[c->type];
        EXPECT_EQ (chord.bass, 8) << c->name << ": the flat sixth degree in the bass";
        EXPECT_EQ (tones (chord), c->pitchClasses) << c->name;
        EXPECT_FALSE (chord.dominant) << c->name;
        EXPECT_EQ (chordBefore (six, 2, k * 1920, 0, 1, 7), chord) << "the same start, the same chord";
    }
    for (const auto& c : cases)
        EXPECT_GT (seen[c.type], 0) << c.name;
    EXPECT_GT (seen[1], seen[3]);
    // Before the tonic (I6/4 or I) the sixth is always German.
    const auto german = chordBefore (six, 2, 0, 0, 1, 0);
    EXPECT_EQ (german.augmentedSixth, 3);
    EXPECT_EQ (tones (german), (std::set<int>{ 8, 0, 3, 6 }));
}

TEST (TextbookChords, NeapolitanSixthHasTheFourthDegreeInTheBass)
{
    Candidato napoli = candidate (1, false, 3, 1);
    napoli.neapolitan = true;
    for (int style : { 1, 2, 11 })
    {
        const auto chord = chordBefore (napoli, style, 0, 0, 1, 7);
        EXPECT_EQ (chord.bass, 5) << style;
        EXPECT_EQ (chordThirdPitchClass (chord), 5) << "F is the third of Db";
        EXPECT_EQ (pc12 (chord.root + chord.fifthInterval), 8);
        EXPECT_FALSE (chord.minor);
    }
    // Film styles keep it in root position.
    EXPECT_EQ (chordBefore (napoli, 4, 0, 0, 1, 7).bass, -1);
}

TEST (TextbookChords, FirstInversionDiminishedTriads)
{
    Candidato dim = candidate (11, true, 4, 1);
    dim.fifthInterval = 6;
    const auto chord = chordBefore (dim, 1, 0, 0, 0, 0);
    EXPECT_EQ (chord.bass, 2) << "vii°6: D in the bass";
    EXPECT_FALSE (chord.seventh);
}

TEST (TextbookChords, PhrygianHalfCadenceIsIvSixThenV)
{
    // C minor, style 0: a two-slot run ending on V over a melody on the tonic.
    FormPlan plan;
    plan.sections = { makeSection ("A", 64, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    // Over every pair of bars: where a chord is planned before V it is iv6,
    // on some bars and not on all; never in a major key.
    int planned = 0, bars = 0;
    for (int bar = 1; bar < 64; bar += 2, ++bars)
    {
        HarmonicSlotList slots{ slotAt ((bar - 1) * 1920, 0, 1, bar - 1), slotAt (bar * 1920, 0, 1, bar) };
        forceSlotChord (slots[1], 7, false, true);
        const NoteList notes{ Note{ 72, (bar - 1) * 1920, 1920, 90, 16, 0 }, Note{ 67, bar * 1920, 1920, 90, 16, 0 } };
        planAppliedDominants (slots, notes, map, 0, 480, 4);
        ASSERT_EQ (slots.size(), 2u);
        EXPECT_EQ (slots[1].root, 7) << bar;
        if (slots[0].root != -1)
        {
            ++planned;
            EXPECT_EQ (slots[0].root, 5) << bar;
            EXPECT_TRUE (slots[0].minor) << bar;
            EXPECT_EQ (slots[0].bass, 8) << bar << ": iv6, Ab in the bass, a half step above G";
        }
        HarmonicSlotList major{ slotAt ((bar - 1) * 1920, 0, 0, bar - 1), slotAt (bar * 1920, 0, 0, bar) };
        forceSlotChord (major[1], 7, false, true);
        planAppliedDominants (major, notes, map, 0, 480, 4);
        EXPECT_EQ (major[0].root, -1) << bar;
    }
    EXPECT_GT (planned, 0);
    EXPECT_LT (planned, bars);
}

TEST (TextbookChords, CadentialSixFourIsTheTonicOverTheDominant)
{
    FormPlan plan;
    plan.sections = { makeSection ("A", 4, 1, 0) };
    const auto map = buildBarMap (plan, 480, 4, 4);
    HarmonicSlotList slots{ slotAt (0, 0, 0, 0), slotAt (960, 0, 0, 0), slotAt (1920, 0, 0, 1) };
    slots[0].length = slots[1].length = 960;
    slots[1].downbeat = false;
    forceSlotChord (slots[1], 7, false, true, true);
    forceSlotChord (slots[2], 0, false);
    // The melody holds the fifth of the key over the first half: t = 7.
    const NoteList notes{ Note{ 67, 0, 960, 90, 16, 0 }, Note{ 65, 960, 960, 90, 16, 0 },
                          Note{ 64, 1920, 1920, 90, 16, 0 } };
    planAppliedDominants (slots, notes, map, 1, 480, 4);
    EXPECT_EQ (slots[0].root, 0);
    EXPECT_FALSE (slots[0].minor);
    EXPECT_EQ (slots[0].pedal, 7);
    std::vector<CandidateList> lists{ { candidate (0, false, 0) },
                                      { candidate (7, false, 4) },
                                      { candidate (0, false, 0) } };
    lists[1][0].dominant = true;
    const auto chords = buildChordsFromPath (slots, lists, { 0, 0, 0 }, 1, false, 0, notes, 480, 4);
    EXPECT_EQ (tones (chords[0]), (std::set<int>{ 0, 4, 7 }));
    EXPECT_EQ (chords[0].pedal, 7) << "I6/4: the dominant in the bass";
    EXPECT_TRUE (chords[1].dominant);
    EXPECT_EQ (chords[2].root, 0);
}

TEST (TextbookChords, BluesStyleTurnsPlainTonicsIntoDominantSevenths)
{
    HarmonicSlotList slots{ slotAt (0, 0, 0) };
    const std::vector<CandidateList> lists{ { candidate (0, false, 0) } };
    const auto plainTonic = buildChordsFromPath (slots, lists, { 0 }, 18, true, 0, {}, 480, 4)[0];
    EXPECT_TRUE (plainTonic.dominant && plainTonic.seventh);
    EXPECT_EQ (chordSeventhPitchClass (plainTonic), 10);
    // A held major seventh in the melody keeps the chord major.
    const NoteList held{ Note{ 71, 0, 1920, 90, 16, 0 } };
    const auto kept = buildChordsFromPath (slots, lists, { 0 }, 18, true, 0, held, 480, 4)[0];
    EXPECT_FALSE (kept.dominant);
    // One shorter than a beat does not.
    const NoteList brief{ Note{ 71, 0, 240, 90, 16, 0 } };
    EXPECT_TRUE (buildChordsFromPath (slots, lists, { 0 }, 18, true, 0, brief, 480, 4)[0].dominant);
    EXPECT_FALSE (buildChordsFromPath (slots, lists, { 0 }, 15, true, 0, {}, 480, 4)[0].dominant);
}
