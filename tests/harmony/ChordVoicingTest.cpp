#include "harmony/ChordVoicing.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

namespace
{
// Glasberg and Moore's ERB-number scale, written out here on its own.
double referenceRoughness (int low, int high)
{
    const auto hz = [] (int n) { return 440.0 * std::pow (2.0, (n - 69) / 12.0); };
    const auto erb = [] (double f) { return 21.4 * std::log10 (4.37 * f / 1000.0 + 1.0); };
    const double d = erb (hz (high)) - erb (hz (low));
    return d < 1.0 ? 40.0 * (1.0 - d) * (1.0 - d) : 0.0;
}

using cantabel::test::melodyAt;
using cantabel::test::triad;

Chord dominantSeventh (int root, int start = 0)
{
    Chord c = triad (root, false, start);
    c.dominant = true;
    c.seventh = true;
    return c;
}

std::vector<int> toneSet (const Chord& chord)
{
    const ChordTones t = chordTones (chord);
    std::vector<int> set{ t.root, t.third, t.fifth };
    if (t.hasSeventh)
        set.push_back (t.seventh);
    if (t.hasAdded)
        set.push_back (t.added);
    if (t.thirteenth >= 0)
        set.push_back (t.thirteenth);
    return set;
}

// A diatonic piece in C drawn from a fixed linear congruential sequence, with a
// melody of chord tones in the fifth octave and the key at every chord.
struct Piece
{
    ChordList chords;
    NoteList melody;
    std::vector<int> keys;
};

Piece diatonicPiece (int count, uint32_t seed, bool withMelody)
{
    static constexpr int roots[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr bool minors[] = { false, true, true, false, false, true, true };
    Piece piece;
    uint32_t h = seed;
    for (int i = 0; i < count; ++i)
    {
        h = h * 1664525u + 1013904223u;
        const int degree = (int) ((h >> 16) % 7u);
        Chord c = triad (roots[degree], minors[degree], i * 960, 960);
        c.dominant = degree == 4;
        c.seventh = degree == 4 && ((h >> 9) & 1u) != 0;
        if (degree == 6)
            c.fifthInterval = 6;
        piece.chords.push_back (c);
        piece.keys.push_back (0);
        if (withMelody)
        {
            Note n;
            n.start = c.start;
            n.length = 960;
            const int tones[] = { c.root, (c.root + (c.minor ? 3 : 4)) % 12, (c.root + 7) % 12 };
            n.pitch = 72 + tones[(h >> 4) % 3u];
            piece.melody.push_back (n);
        }
    }
    return piece;
}

// The path search done the plain way: every predecessor of every candidate.
std::vector<Voicing> plainPathSearch (const ChordList& chords, const NoteList& melody, bool inversions, bool light,
                                      const std::vector<int>& keys)
{
    const size_t n = chords.size();
    std::vector<std::vector<VoicingCandidate>> cands (n);
    std::vector<int> mel (n);
    for (size_t j = 0; j < n; ++j)
    {
        mel[j] = melodyAt (melody, chords[j].start);
        const int key = j < keys.size() ? keys[j] : -1;
        cands[j] = voicingCandidates (chords[j], mel[j], inversions, j == 0 || j + 1 == n, light, key);
    }
    std::vector<std::vector<double>> best (n);
    std::vector<std::vector<int>> back (n);
    for (const auto& c : cands[0])
        best[0].push_back (c.cost);
    back[0].assign (cands[0].size(), -1);
    for (size_t j = 1; j < n; ++j)
    {
        const int key = j < keys.size() ? keys[j] : -1;
        for (const auto& c : cands[j])
        {
            double lowest = 1e18;
            int from = -1;
            for (size_t p = 0; p < cands[j - 1].size(); ++p)
            {
                const double total = best[j - 1][p] + c.cost +
                                     transitionCost (chords[j - 1], cands[j - 1][p].voicing, mel[j - 1], chords[j],
                                                     c.voicing, mel[j], light, !keys.empty(), key);
                if (total < lowest)
                {
                    lowest = total;
                    from = (int) p;
                }
            }
            best[j].push_back (lowest);
            back[j].push_back (from);
        }
    }
    std::vector<Voicing> out (n);
    int pick = (int) (std::min_element (best[n - 1].begin(), best[n - 1].end()) - best[n - 1].begin());
    for (size_t j = n; j-- > 0;)
    {
        out[j] = cands[j][(size_t) std::max (0, pick)].voicing;
        pick = back[j][(size_t) std::max (0, pick)];
    }
    return out;
}

// Parallel unisons, fifths and octaves between any two of the four voices
// (melody included), counted straight from the notes.
int countParallels (const std::vector<Voicing>& v, const std::vector<int>& melody)
{
    int count = 0;
    for (size_t j = 1; j < v.size(); ++j)
    {
        const int before[4] = { v[j - 1].bass, v[j - 1].middle, v[j - 1].top, melody[j - 1] };
        const int after[4] = { v[j].bass, v[j].middle, v[j].top, melody[j] };
        for (int x = 0; x < 4; ++x)
            for (int y = x + 1; y < 4; ++y)
            {
                if (before[x] < 0 || before[y] < 0 || after[x] < 0 || after[y] < 0)
                    continue;
                const int moveX = after[x] - before[x], moveY = after[y] - before[y];
                if (moveX == 0 || moveY == 0 || (moveX > 0) != (moveY > 0))
                    continue;
                const int was = std::abs (before[x] - before[y]) % 12;
                const int now = std::abs (after[x] - after[y]) % 12;
                if ((was == 0 || was == 7) && was == now)
                    ++count;
            }
    }
    return count;
}
} // namespace

TEST (ErbRoughness, FollowsTheErbScale)
{
    EXPECT_NEAR (erbRoughness (60, 61), 20.0, 0.3);
    EXPECT_NEAR (erbRoughness (60, 62), 6.8, 0.05);
    EXPECT_EQ (erbRoughness (60, 64), 0.0);
    EXPECT_DOUBLE_EQ (erbRoughness (60, 60), 40.0);
    for (int low = 21; low <= 108; low += 3)
        for (int gap = 0; gap <= 8; ++gap)
            EXPECT_NEAR (erbRoughness (low, low + gap), referenceRoughness (low, low + gap), 1e-9)
                << low << " + " << gap;
    // The same third is rough low down and smooth in the treble.
    EXPECT_GT (erbRoughness (36, 40), 5.0);
    EXPECT_EQ (erbRoughness (72, 76), 0.0);
}

TEST (IsParallelPerfect, Cases)
{
    struct Case
    {
        int a1, a2, b1, b2;
        bool parallel;
    };
    const Case cases[] = {
        { 60, 62, 67, 69, true },                             // fifths up a step
        { 60, 62, 72, 74, true },                             // octaves
        { 60, 62, 60, 62, true },                             // unisons
        { 48, 50, 67, 69, true },                             // a twelfth counts as a fifth
        { 60, 62, 67, 67, false },                            // one voice holds
        { 60, 60, 67, 69, false }, { 60, 62, 67, 65, false }, // contrary motion
        { 60, 62, 64, 66, false },                            // thirds
        { 60, 67, 67, 72, false },                            // fifth to fourth
        { -1, 62, 67, 69, false },                            // absent note
    };
    for (const auto& c : cases)
        EXPECT_EQ (isParallelPerfect (c.a1, c.a2, c.b1, c.b2), c.parallel)
            << c.a1 << " " << c.a2 << " " << c.b1 << " " << c.b2;
}

TEST (ChordTones, KindsAndIntervals)
{
    Chord sus4 = triad (0);
    sus4.kind = 3;
    Chord sus2 = triad (0);
    sus2.kind = 2;
    Chord flatNinth = dominantSeventh (7);
    flatNinth.kind = 4;
    Chord thirteenth = dominantSeventh (7);
    thirteenth.kind = 5;
    Chord diminished = triad (11, true);
    diminished.seventh = true;
    diminished.fifthInterval = 6;
    diminished.seventhInterval = 9;
    Chord major7 = triad (5);
    major7.seventh = true;

    struct Case
    {
        Chord chord;
        int root, third, fifth, seventh;
        bool hasSeventh;
        int added;
        bool hasAdded;
        int thirteenth;
    };
    const Case cases[] = {
        { triad (0), 0, 4, 7, 11, false, 2, false, -1 },
        { triad (9, true), 9, 0, 4, 7, false, 11, false, -1 },
        { sus4, 0, 5, 7, 11, false, 2, false, -1 },
        { sus2, 0, 2, 7, 11, false, 2, false, -1 },
        { dominantSeventh (7), 7, 11, 2, 5, true, 9, false, -1 },
        { flatNinth, 7, 11, 2, 5, true, 8, true, -1 },
        { thirteenth, 7, 11, 2, 5, true, 9, true, 4 },
        { diminished, 11, 2, 5, 8, true, 1, false, -1 },
        { major7, 5, 9, 0, 4, true, 7, false, -1 },
        { triad (-1), 11, 3, 6, 10, false, 1, false, -1 },
    };
    for (const auto& c : cases)
    {
        const ChordTones t = chordTones (c.chord);
        EXPECT_EQ (t.root, c.root);
        EXPECT_EQ (t.third, c.third) << c.chord.root << " kind " << c.chord.kind;
        EXPECT_EQ (t.fifth, c.fifth);
        EXPECT_EQ (t.seventh, c.seventh);
        EXPECT_EQ (t.hasSeventh, c.hasSeventh);
        EXPECT_EQ (t.added, c.added);
        EXPECT_EQ (t.hasAdded, c.hasAdded);
        EXPECT_EQ (t.thirteenth, c.thirteenth);
    }
}

TEST (VoicingCost, WorkedExamples)
{
    const Chord c = triad (0);
    const Voicing open{ 48, 55, 64 };
    // C–G–E: one fifth between bass and middle (0.4) and the distance from the
    // register centres 50, 57, 65 (5 × 0.05).
    const double alone = 0.4 + 0.25;
    EXPECT_NEAR (voicingCost (c, open, -1, false, -1), alone, 1e-9);
    // The melody on the top note: 60 for no clearance, 0.6 for the unison.
    EXPECT_NEAR (voicingCost (c, open, 64, false, -1), alone + 60.0 + 0.6, 1e-9);
    // Two semitones above the top: 6, and half the roughness of the pair.
    EXPECT_NEAR (voicingCost (c, open, 66, false, -1), alone + 6.0 + 0.5 * referenceRoughness (64, 66), 1e-9);
    // Three above: no clearance cost; the melody doubles the middle's G an
    // octave up (0.6) and stands a twelfth over the bass (0.2).
    EXPECT_NEAR (voicingCost (c, open, 67, false, -1), alone + 0.6 + 0.2 + 0.5 * referenceRoughness (64, 67), 1e-9);
    // A minor ninth plus an octave from the bass to the melody: 10.
    EXPECT_NEAR (voicingCost (c, open, 73, false, -1), alone + 10.0, 1e-9);

    // No third (30), G doubled between middle and top (2) and a twelfth (0.2).
    EXPECT_NEAR (voicingCost (c, { 48, 55, 67 }, -1, false, -1), 30.0 + 0.4 + 0.2 + 2.0 + 0.3, 1e-9);

    // A dominant seventh without its fifth, root in the bass: 2.
    EXPECT_NEAR (voicingCost (dominantSeventh (7), { 43, 53, 59 }, -1, false, -1), 2.0 + 0.85, 1e-9);

    // First inversion in C: 2.5 (1.0 when light), less 1.5 for an ordinary
    // inversion of the tonic, plus the roughness of the low minor third.
    const Voicing sixth{ 52, 55, 60 };
    const double rest = referenceRoughness (52, 55) + referenceRoughness (55, 60) + 0.45;
    EXPECT_NEAR (voicingCost (c, sixth, -1, false, 0), 2.5 - 1.5 + rest, 1e-9);
    EXPECT_NEAR (voicingCost (c, sixth, -1, true, 0), 1.0 - 1.5 + rest, 1e-9);
    EXPECT_NEAR (voicingCost (c, sixth, -1, false, -1), 2.5 + rest, 1e-9);
}

TEST (VoicingCandidates, RangesOrderAndTones)
{
    std::vector<Chord> chords;
    for (int root = 0; root < 12; ++root)
        for (int kind = 0; kind <= 5; ++kind)
        {
            Chord c = triad (root, root % 3 == 1);
            c.kind = kind;
            c.seventh = kind >= 4 || root % 4 == 0;
            c.dominant = kind >= 4;
            chords.push_back (c);
        }
    Chord german = triad (8);
    german.seventh = true;
    german.seventhInterval = 10;
    german.augmentedSixth = 3;
    german.bass = 8;
    chords.push_back (german);
    Chord italian = german;
    italian.augmentedSixth = 1;
    italian.fifthInterval = 4; // its fifth is its third: the tone set repeats
    chords.push_back (italian);

    for (const auto& chord : chords)
        for (const int melody : { -1, 58, 61, 62, 74, 79 })
            for (const bool inversions : { false, true })
            {
                const auto list = voicingCandidates (chord, melody, inversions, false, false, 0);
                ASSERT_FALSE (list.empty());
                ASSERT_LE (list.size(), 48u);
                const bool low = melody >= 0 && melody <= 61;
                const auto tones = toneSet (chord);
                for (size_t i = 0; i < list.size(); ++i)
                {
                    const Voicing& v = list[i].voicing;
                    EXPECT_TRUE (v.bass < v.middle && v.middle < v.top);
                    EXPECT_GE (v.bass, 36);
                    EXPECT_LE (v.bass, 55);
                    EXPECT_GE (v.middle, low ? 45 : 48);
                    EXPECT_LE (v.middle, 67);
                    EXPECT_GE (v.top, low ? 52 : 55);
                    EXPECT_LE (v.top, 77);
                    for (const int note : { v.middle, v.top })
                        EXPECT_NE (std::find (tones.begin(), tones.end(), pc12 (note)), tones.end());
                    EXPECT_NEAR (list[i].cost, voicingCost (chord, v, melody, false, 0), 1e-12);
                    if (i > 0)
                        EXPECT_LE (list[i - 1].cost, list[i].cost);
                }
            }
}

TEST (VoicingCandidates, KeepsTheStableOrderOfTheEnumeration)
{
    // Every voicing in enumeration order (bass, middle, top, each ascending), sorted stably by cost.
    const auto expected = [] (const Chord& chord, int melody, int key)
    {
        const auto tones = toneSet (chord);
        const bool low = melody >= 0 && melody <= 61;
        std::vector<VoicingCandidate> all;
        for (int b = 36; b <= 55; ++b)
        {
            if (pc12 (b) != pc12 (chord.root))
                continue;
            for (const int mt : tones)
                for (int j = low ? 45 : 48; j <= 67; ++j)
                    if (pc12 (j) == mt && j > b)
                        for (const int tt : tones)
                            for (int k = low ? 52 : 55; k <= 77; ++k)
                                if (pc12 (k) == tt && k > j)
                                    all.push_back (
                                        { { b, j, k }, voicingCost (chord, { b, j, k }, melody, false, key) });
        }
        std::stable_sort (all.begin(), all.end(), [] (const auto& x, const auto& y) { return x.cost < y.cost; });
        all.resize (std::min<size_t> (all.size(), 48));
        return all;
    };
    Chord ninth = dominantSeventh (2);
    ninth.kind = 1;
    for (const Chord& chord : { triad (0), triad (9, true), dominantSeventh (7), ninth })
        for (const int melody : { -1, 60, 72 })
        {
            const auto got = voicingCandidates (chord, melody, false, false, false, 0);
            const auto want = expected (chord, melody, 0);
            ASSERT_EQ (got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ (got[i].voicing, want[i].voicing) << "candidate " << i;
        }
}

TEST (VoicingCandidates, BassChoices)
{
    const auto basses = [] (const Chord& chord, bool inversions, bool edge, int key)
    {
        std::set<int> set;
        for (const auto& c : voicingCandidates (chord, 72, inversions, edge, false, key))
            set.insert (pc12 (c.voicing.bass));
        return set;
    };
    const Chord g7 = dominantSeventh (7);
    // Inversions off, an edge chord, a planned or suspended chord: root only.
    EXPECT_EQ (basses (g7, false, false, 0), std::set<int>{ 7 });
    EXPECT_EQ (basses (g7, true, true, 0), std::set<int>{ 7 });
    Chord planned = g7;
    planned.planned = true;
    EXPECT_EQ (basses (planned, true, false, 0), std::set<int>{ 7 });
    Chord sus = triad (7);
    sus.kind = 3;
    EXPECT_EQ (basses (sus, true, false, 0), std::set<int>{ 7 });
    // Inversions on: the third; with a key also the fifth and the seventh.
    const auto free = basses (g7, true, false, -1);
    EXPECT_TRUE (free.count (7) && free.count (11));
    EXPECT_FALSE (free.count (2) || free.count (5));
    EXPECT_TRUE (basses (g7, true, false, 0).count (11));
    // The chord's own bass wins over every choice.
    Chord pedal = g7;
    pedal.pedal = 0;
    EXPECT_EQ (basses (pedal, true, false, 0), std::set<int>{ 0 });
    Chord slash = triad (0);
    slash.bass = 7;
    EXPECT_EQ (basses (slash, true, false, 0), std::set<int>{ 7 });
    Chord third = triad (0);
    third.thirdInBass = true;
    EXPECT_EQ (basses (third, false, true, 0), std::set<int>{ 4 });
}

TEST (TransitionCost, WorkedMoves)
{
    // Bass and top an octave apart both rise a fifth: 40 for the parallel
    // octave, on top of the motion 4 + 7 + 3.5 and 3 for the top's leap.
    EXPECT_NEAR (transitionCost (triad (0), { 48, 55, 60 }, -1, triad (7), { 55, 59, 67 }, -1, false, false, -1),
                 40.0 + 14.5 + 3.0, 1e-9);
    // A sixth opening to an octave with the top leaping a fourth: 10 for the
    // direct octave, motion 1 + 5 + 1 and 3 for the leap.
    EXPECT_NEAR (
        transitionCost (triad (9, true), { 48, 52, 57 }, -1, triad (2, true), { 50, 53, 62 }, -1, false, false, -1),
        10.0 + 7.0 + 3.0, 1e-9);

    // G7 → C in C: leading tone up and seventh down cost nothing beyond the
    // motion (4.5) and the octave the bass and top reach by step (2.3) ...
    const Chord g7 = dominantSeventh (7), c = triad (0);
    EXPECT_NEAR (transitionCost (g7, { 43, 53, 59 }, -1, c, { 48, 52, 60 }, -1, false, true, 0), 4.5 + 2.3, 1e-9);
    // ... the leading tone falling to G costs 20 ...
    EXPECT_NEAR (transitionCost (g7, { 43, 53, 59 }, -1, c, { 48, 52, 55 }, -1, false, true, 0), 7.5 + 2.3 + 20.0,
                 1e-9);
    // ... and the seventh rising to G costs 20.
    EXPECT_NEAR (transitionCost (g7, { 43, 53, 59 }, -1, c, { 48, 55, 60 }, -1, false, true, 0), 5.5 + 2.3 + 2.3 + 20.0,
                 1e-9);
}

TEST (VoiceChords, EmptySingleAndRootPosition)
{
    EXPECT_TRUE (voiceChords ({}, {}, true, false, {}, true).empty());

    const auto single = voiceChords ({ dominantSeventh (7) }, {}, true, false, { 0 }, true);
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (pc12 (single[0].bass), 7);

    const Piece piece = diatonicPiece (24, 7u, true);
    const auto voicings = voiceChords (piece.chords, piece.melody, false, false, piece.keys, true);
    ASSERT_EQ (voicings.size(), piece.chords.size());
    for (size_t j = 0; j < voicings.size(); ++j)
        EXPECT_EQ (pc12 (voicings[j].bass), piece.chords[j].root) << j;
}

TEST (VoiceChords, MatchesThePlainPathSearch)
{
    for (const uint32_t seed : { 1u, 2u, 3u, 99u })
        for (const bool withMelody : { false, true })
            for (const bool withKeys : { false, true })
                for (const bool light : { false, true })
                {
                    Piece piece = diatonicPiece (40, seed, withMelody);
                    if (!withKeys)
                        piece.keys.clear();
                    const auto got = voiceChords (piece.chords, piece.melody, true, light, piece.keys, false);
                    const auto want = plainPathSearch (piece.chords, piece.melody, true, light, piece.keys);
                    ASSERT_EQ (got.size(), want.size());
                    for (size_t j = 0; j < got.size(); ++j)
                        ASSERT_EQ (got[j], want[j]) << "seed " << seed << " chord " << j;
                }
}

TEST (VoiceChords, NoParallelPerfectsAndTendencyTonesResolve)
{
    int dominantResolutions = 0;
    for (const uint32_t seed : { 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u })
    {
        const Piece piece = diatonicPiece (96, seed, true);
        const auto v = voiceChords (piece.chords, piece.melody, true, false, piece.keys, true);
        std::vector<int> melody;
        for (const auto& c : piece.chords)
            melody.push_back (melodyAt (piece.melody, c.start));
        EXPECT_EQ (countParallels (v, melody), 0) << "seed " << seed;

        for (size_t j = 1; j < v.size(); ++j)
        {
            const Chord& before = piece.chords[j - 1];
            if (!before.dominant || pc12 (piece.chords[j].root - before.root) != 5)
                continue;
            ++dominantResolutions;
            const int from[3] = { v[j - 1].bass, v[j - 1].middle, v[j - 1].top };
            const int to[3] = { v[j].bass, v[j].middle, v[j].top };
            for (int i = 0; i < 3; ++i)
            {
                if (pc12 (from[i]) == 11)
                    EXPECT_EQ (to[i], from[i] + 1) << "leading tone, seed " << seed << " chord " << j;
                if (before.seventh && pc12 (from[i]) == 5)
                    EXPECT_TRUE (from[i] - to[i] == 1 || from[i] - to[i] == 2) << "seventh, seed " << seed;
            }
        }
    }
    EXPECT_GT (dominantResolutions, 10);
}

TEST (VoiceChords, CadenceRulesFreeTheTonicBeforeADominant)
{
    // I, ii, then a planned I before the planned V7 and the final I: with the
    // cadence rules that I may take its third in the bass, which its planned
    // flag alone forbids.
    ChordList chords{ triad (0, false, 0), triad (2, true, 1920), triad (0, false, 3840), dominantSeventh (7, 5760),
                      triad (0, false, 7680) };
    chords[2].planned = true;
    chords[3].planned = true;
    chords[4].planned = true;
    NoteList melody;
    for (const int pitch : { 72, 72, 72, 71, 72 })
    {
        Note n;
        n.start = (int) melody.size() * 1920;
        n.length = 1920;
        n.pitch = pitch;
        melody.push_back (n);
    }
    const std::vector<int> keys (5, 0);
    const auto ruled = voiceChords (chords, melody, true, false, keys, true);
    const auto plain = voiceChords (chords, melody, true, false, keys, false);
    EXPECT_EQ (pc12 (plain[2].bass), 0);
    EXPECT_EQ (pc12 (ruled[2].bass), 4);
    // An explicit bass keeps the chord planned.
    chords[2].bass = 0;
    EXPECT_EQ (pc12 (voiceChords (chords, melody, true, false, keys, true)[2].bass), 0);
}
