/*
 * Rewrites selected slots of a harmonic plan with cadence formulas, judging each place by its
 * neighbours and by the melody over it. The slots are first grouped into runs sharing a section
 * and group, and each pass then works on the ends and joins of those runs. New chords go mainly to
 * slots whose root is still negative, meaning free, so what one pass fills is closed to later
 * ones. Where a formula is optional, a hash of the bar number decides, which makes the choice
 * repeatable. The runs are computed once and hold indices, so the only pass that inserts slots
 * comes last.
 */
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonicSlots.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>

namespace
{
// Indices into the slot list rather than references; inserting a slot shifts those of every later
// run. A run holds at least one slot.
struct Run
{
    size_t first = 0;
    size_t last = 0; // inclusive
    size_t size() const { return last - first + 1; }
};

// Only neighbours are compared, and the section test keeps equal group numbers in adjoining
// sections apart. Groups 0, 0, 0, 1, 1 within one section give the runs 0..2 and 3..4.
std::vector<Run> runsOf (const HarmonicSlotList& slots)
{
    std::vector<Run> runs;
    for (size_t k = 0; k < slots.size(); ++k)
    {
        if (!runs.empty() && slots[k].section == slots[runs.back().last].section &&
            slots[k].group == slots[runs.back().last].group)
            runs.back().last = k;
        else
            runs.push_back ({ k, k });
    }
    return runs;
}

int sign (int v)
{
    return (v > 0) - (v < 0);
}

// Bar b + 2 repeats bar b's rhythm and contour at another pitch.
bool transposedRepeat (const std::vector<std::pair<int32_t, int32_t>>& a,
                       const std::vector<std::pair<int32_t, int32_t>>& b)
{
    // A single onset has no contour to compare. Equal sizes also let the caller index both lists
    // together after a match.
    if (a.size() < 2 || b.size() != a.size())
        return false;
    bool differs = false;
    for (size_t k = 0; k < a.size(); ++k)
    {
        if (a[k].first != b[k].first)
            return false;
        // At least one pitch must differ, or the bar is a plain repeat and not a sequence.
        if (a[k].second != b[k].second)
            differs = true;
        // Only the direction of each step counts, not its size: 60, 62, 64 matches 62, 64, 65.
        if (k > 0 && sign (a[k].second - a[k - 1].second) != sign (b[k].second - b[k - 1].second))
            return false;
    }
    return differs;
}

// True when the chord after slot l is already set to the tonic, so a dominant in l resolves at
// once. The half-cadence passes use this to leave full cadences alone.
bool nextForcedToKey (const HarmonicSlotList& slots, size_t l)
{
    return l + 1 < slots.size() && slots[l + 1].section == slots[l].section && slots[l + 1].root == slots[l].key;
}

bool fifthAbove (const HarmonicSlot& s)
{
    // The root is tested first because a free slot's -1 would otherwise enter the arithmetic: with
    // key 4, -1 - 4 is also 7 modulo 12.
    return s.root >= 0 && pc12 (s.root - s.key) == 7;
}
// The melody's main pitch class over a slot.
struct MainPitchClass
{
    // Held by reference, so the note list must outlive this object. Callers treat a negative
    // result as no main pitch class.
    const NoteList& notes;
    int32_t beat;
    int32_t operator() (const HarmonicSlot& s) const { return slotMainPitchClass (s.start, s.length, notes, beat); }
};

// 1. Melodic sequences release the cadence between their halves.
void releaseSequenceCadences (HarmonicSlotList& slots, const std::vector<Run>& runs, const NoteList& notes,
                              const BarMap& barMap)
{
    for (size_t r = 0; r + 1 < runs.size(); ++r)
    {
        const auto& R = runs[r];
        const auto& R2 = runs[r + 1];
        const auto& last = slots[R.last];
        // Only an even-numbered group can be the first half of a pair, and both halves must lie in
        // the same section.
        if (slots[R.first].section != slots[R2.first].section || slots[R.first].group % 2 != 0)
            continue;
        // A bar difference of 3 means that each half spans four bars.
        if (slots[R.last].bar - slots[R.first].bar != 3 || slots[R2.last].bar - slots[R2.first].bar != 3)
            continue;
        // There is nothing to release in a free slot, and a tonic ending or a pedal is kept.
        if (last.root < 0 || last.root == last.key || last.pedal >= 0)
            continue;
        const int32_t g = slots[R.first].bar;
        const auto A = barMelodyOnsets (notes, barMap, g);
        const auto B = barMelodyOnsets (notes, barMap, g + 2);
        if (!transposedRepeat (A, B))
            continue;
        // If the second half opens exactly as the first did, the phrase is starting over, so its
        // cadence stays.
        if (barMelodyOnsets (notes, barMap, g + 4) == A)
            continue;
        releaseSlotChord (slots[R.last]);
        for (size_t k = R.first; k <= R.last; ++k)
            slots[k].sequence = true;
        // Counts how far each note moves between the two bars. A fifth up within a major scale is
        // 7 semitones, except from the seventh degree, where it is 6 (71 to 77), so both are
        // accepted but at least two must be true fifths.
        int fifths = 0;
        bool allFifthOrTritone = true;
        for (size_t k = 0; k < A.size(); ++k)
        {
            const int32_t d = pc12 (B[k].second - A[k].second);
            if (d == 7)
                ++fifths;
            else if (d != 6)
                allFifthOrTritone = false;
        }
        if (fifths >= 2 && allFifthOrTritone && !isMinorHeptatonic (slots[R.first].scale))
            for (size_t k = R.first; k <= R.last; ++k)
                if (slots[k].bar == g + 2 && slots[k].downbeat && slots[k].root == -1)
                {
                    // The melody has moved up a fifth, so the harmony follows: in C major the free
                    // downbeat of bar g + 2 becomes G major.
                    slots[k].root = pc12 (slots[k].key + 7);
                    slots[k].minor = false;
                }
    }
}

// 2. Phrygian half cadence: iv6 before V in minor.
void phrygianHalfCadences (HarmonicSlotList& slots, const std::vector<Run>& runs, const MainPitchClass& mainPc,
                           int32_t style)
{
    for (const auto& run : runs)
    {
        // The slot before the dominant must belong to the same phrase.
        if (run.size() < 2)
            continue;
        const size_t l = run.last;
        auto& L = slots[l];
        auto& P = slots[l - 1];
        if (!isMinorHeptatonic (L.scale) || !fifthAbove (L) || L.minor || L.pedal >= 0 || L.dominantPedal)
            continue;
        if (nextForcedToKey (slots, l))
            continue;
        // The slot must be free and share the dominant's key and scale, so the formula never
        // straddles a key change.
        if (P.root >= 0 || P.pedal >= 0 || P.key != L.key || P.scale != L.scale)
            continue;
        const int32_t m = mainPc (P);
        // 0 and 5 are the fifth and root of iv. Its third is left out because it goes to the bass.
        if (m < 0 || !isAnyOf (pc12 (m - L.key), { 0, 5 }))
            continue;
        // Styles 0 and 5 take the formula in about 60 of 100 eligible bars, the others in about
        // 35.
        const uint32_t p = (style == 0 || style == 5) ? 60u : 35u;
        if (hashMix32 (409u + (uint32_t) L.bar * 0x9E3779B1u) % 100 >= p)
            continue;
        // In A minor this puts D minor over F, so the bass falls a half step to the E of the
        // dominant.
        forceSlotChord (P, L.key + 5, true);
        P.bass = pc12 (L.key + 8);
    }
}

// 3. V of V across a phrase join.
void dominantOfDominantAcrossJoins (HarmonicSlotList& slots, const std::vector<Run>& runs, const MainPitchClass& mainPc)
{
    for (size_t r = 0; r + 1 < runs.size(); ++r)
    {
        // The first phrase needs two slots because K, the chord before its last, is read below.
        if (runs[r].size() < 2 || runs[r + 1].size() < 2)
            continue;
        auto& L = slots[runs[r].last];
        const auto& K = slots[runs[r].last - 1];
        auto& F = slots[runs[r + 1].first];
        if (L.section != F.section || L.key != F.key || L.scale != F.scale)
            continue;
        // The phrase must close on a plain root-position tonic, reached from the dominant tested
        // next.
        if (L.root != L.key || L.dominant || L.thirdInBass || L.pedal >= 0)
            continue;
        if (!K.dominant || !fifthAbove (K) || F.root >= 0 || F.pedal >= 0)
            continue;
        // The melody's tonic note becomes the seventh of the new chord: C over D major in the key
        // of C.
        if (mainPc (L) != L.key)
            continue;
        const int32_t mf = mainPc (F);
        // 2, 5, 7 and 11 are the tones of the dominant seventh that will open the next phrase.
        if (mf < 0 || !isAnyOf (pc12 (mf - L.key), { 2, 5, 7, 11 }))
            continue;
        if (hashMix32 (733u + (uint32_t) L.bar * 0x9E3779B1u) % 100 >= 50)
            continue;
        // In C the closing C chord becomes D with F sharp in the bass, which rises a half step to
        // the G chord opening the next phrase.
        const int32_t k = L.key;
        forceSlotChord (L, k + 2, false, true, true);
        L.bass = pc12 (k + 6);
        forceSlotChord (F, k + 7, false, true);
    }
}

// 4a. Cadential six-four on the free downbeat before a cadence's dominant.
void sixFourBeforeCadentialDominants (HarmonicSlotList& slots, const std::vector<Run>& runs,
                                      const MainPitchClass& mainPc)
{
    for (const auto& run : runs)
    {
        if (run.size() < 3)
            continue;
        const auto& L = slots[run.last];
        const auto& V = slots[run.last - 1];
        auto& S = slots[run.last - 2];
        // The run must end dominant to tonic in root position; S is the slot before that pair.
        if (L.root != L.key || L.dominant || L.thirdInBass)
            continue;
        if (!V.dominant || !fifthAbove (V) || V.pedal >= 0)
            continue;
        if (S.root >= 0 || S.pedal >= 0 || !S.downbeat || S.bar != V.bar)
            continue;
        const int32_t m = mainPc (S);
        if (m < 0)
            continue;
        const int32_t t = pc12 (m - S.key);
        const int32_t third = isMinorHeptatonic (S.scale) ? 3 : 4;
        // A melody on the third or fifth always takes the six-four; on the tonic it does so in
        // about 65 of 100 bars. In C major the result is a C chord over a G pedal, then G, then C.
        if ((t == 0 && hashMix32 ((uint32_t) S.bar * 40503u + 977u) % 100 < 65) || t == 7 || t == third)
        {
            forceSlotChord (S, S.key, isMinorHeptatonic (S.scale));
            S.pedal = pc12 (S.key + 7);
        }
    }
}

// 4b. A six-four before a half cadence's dominant: on the slot before it in
// the same bar, else on the first half of a long dominant split in two.
// Runs are walked from the end, so an insertion leaves earlier ones in place.
void sixFourBeforeHalfCadenceDominants (HarmonicSlotList& slots, const std::vector<Run>& runs,
                                        const MainPitchClass& mainPc)
{
    const int32_t beat = mainPc.beat;
    for (size_t r = runs.size(); r-- > 0;)
    {
        const auto& run = runs[r];
        if (run.size() < 2)
            continue;
        const size_t l = run.last;
        // Copied, not referenced, because the insertion below may move the list's storage.
        const auto L = slots[l];
        if (!L.dominant || !fifthAbove (L) || L.pedal >= 0 || nextForcedToKey (slots, l))
            continue;
        if (hashMix32 (61u + (uint32_t) L.bar * 0x85EBCA77u) % 100 >= 50)
            continue;
        const bool minorKey = isMinorHeptatonic (L.scale);
        const int32_t third = minorKey ? 3 : 4;
        const auto tonicLike = [&] (int32_t m) { return m >= 0 && isAnyOf (pc12 (m - L.key), { 0, 7, third }); };
        // When the bar already has a downbeat slot before the dominant, only that slot is
        // considered. The loop moves on even if it does not qualify, so the dominant is not split
        // as well.
        if (run.size() >= 3 && slots[l - 1].downbeat && slots[l - 1].bar == L.bar)
        {
            auto& S = slots[l - 1];
            if (S.root < 0 && S.pedal < 0 && S.key == L.key && S.scale == L.scale && tonicLike (mainPc (S)))
            {
                forceSlotChord (S, L.key, minorKey);
                S.pedal = pc12 (L.key + 7);
            }
            continue;
        }
        // The split needs at least four beats and halves of whole beats. With 480-tick beats, 1920
        // splits into 960 and 960, while 1440 is too short and 2400 would give halves of 1200.
        if (!L.downbeat || L.holdPrevious || L.length < 4 * beat || (L.length / 2) % beat != 0)
            continue;
        const int32_t half = L.length / 2;
        auto first = L;
        first.length = half;
        auto second = L;
        second.start = L.start + half;
        second.length = L.length - half;
        second.downbeat = false;
        const int32_t m2 = mainPc (second);
        // The melody must suit both halves: a tonic-chord tone over the first and a
        // dominant-seventh tone over the second.
        if (!tonicLike (mainPc (first)) || m2 < 0 || !isAnyOf (pc12 (m2 - L.key), { 2, 5, 7, 11 }))
            continue;
        forceSlotChord (first, L.key, minorKey);
        first.pedal = pc12 (L.key + 7);
        // The second half replaces the original and the first is inserted before it, so the slots
        // stay in time order.
        slots[l] = second;
        slots.insert (slots.begin() + (std::ptrdiff_t) l, first);
    }
}
} // namespace

void planAppliedDominants (HarmonicSlotList& slots, const NoteList& notes, const BarMap& barMap, int32_t style,
                           int32_t ppq, int32_t meterDen)
{
    if (slots.empty() || notes.empty())
        return;
    const MainPitchClass mainPc{ notes, beatTicksFor (ppq, meterDen) };
    const bool classical = isClassicalStyle (style);
    auto runs = runsOf (slots);

    // Comes first so that the later passes see the cadence slots it has released.
    releaseSequenceCadences (slots, runs, notes, barMap);
    if (classical || style == 0 || style == 5)
        phrygianHalfCadences (slots, runs, mainPc, style);
    if (style == 2)
        dominantOfDominantAcrossJoins (slots, runs, mainPc);
    if (!classical)
        return;
    sixFourBeforeCadentialDominants (slots, runs, mainPc);
    sixFourBeforeHalfCadenceDominants (slots, runs, mainPc);
}
