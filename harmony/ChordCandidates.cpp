/*
 * Builds the list of chords a slot may take in a key, scale and style, and fits chords already
 * forced on slots to the melody. The list is only ever appended to, since a candidate's target is
 * an index into it and must stay valid. The order of the steps matters too: later ones look at
 * what earlier ones added, to avoid doubling a chord or to find chords to lead into. The harmonic
 * family of the style picks the weights and switches whole groups on or off. Fitting works on the
 * slots in place and either keeps, replaces or releases a forced chord.
 */
#include "harmony/ChordCandidates.h"

#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleChordCandidates.h"
#include "harmony/StyleFamily.h"

#include <algorithm>
#include <cmath>

namespace
{
// Weights of the chord groups that depend on the family; a group whose weight is 0 is not offered.
struct FamilyWeights
{
    double applied, neapolitan, iv, flatSix, flatSeven, flatThree;
};

// Family 0 is split by style: style 0 gets no Neapolitan, flat six or flat three, other styles get
// small weights for them.
FamilyWeights familyWeights (int32_t family, int32_t style)
{
    switch (family)
    {
    case 0:
        return style == 0 ? FamilyWeights{ 0.15, 0, 0.08, 0, 0, 0 } : FamilyWeights{ 0.12, 0.06, 0.10, 0.05, 0, 0.02 };
    case 1:
        return { 0.15, 0.03, 0.25, 0.20, 0.10, 0.15 };
    case 2:
        return { 0.08, 0.10, 0.25, 0.30, 0.30, 0.20 };
    case 3:
        return { 0.30, 0.02, 0.10, 0.05, 0.05, 0.05 };
    default:
        return { 0.06, 0, 0.15, 0.15, 0.25, 0.10 };
    }
}

// Compares root and minor flag only, so a diminished chord counts as the minor chord on its root.
// Steps that must tell them apart need their own test.
bool exists (const CandidateList& list, int32_t root, bool minor)
{
    return std::any_of (list.begin(), list.end(),
                        [&] (const Candidato& c) { return c.root == root && c.minor == minor; });
}

// Folds the root into 0..11, so callers may pass key plus offset: key 9 plus 7 is 16 and becomes
// 4. The chord starts with a perfect fifth and no seventh of its own until the caller sets them.
Candidato make (int32_t root, bool minor, int32_t degree, int32_t kind, double weight)
{
    Candidato c;
    c.root = pc12 (root);
    c.minor = minor;
    c.degree = degree;
    c.kind = kind;
    c.weight = weight;
    return c;
}

bool hasStep (const std::vector<int32_t>& iv, int32_t step)
{
    return std::find (iv.begin(), iv.end(), step) != iv.end();
}
// These tables are indexed by the family, which must therefore lie in 0..4; a 0 leaves the group
// out for that family.
constexpr double leadingSevenths[5] = { 0.25, 0.30, 0.20, 0.10, 0.0 };
constexpr double halfDiminished[5] = { 0.0, 0.20, 0.10, 0.30, 0.0 };
constexpr double tritone[5] = { 0.0, 0.03, 0.0, 0.30, 0.15 };
constexpr double appliedTwo[5] = { 0.0, 0.12, 0.12, 0.35, 0.0 };

// Diatonic triads with a perfect fifth.
void addDiatonicTriads (CandidateList& list, const std::vector<int32_t>& iv, int32_t key, bool minorKey)
{
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t r = iv[(size_t) i];
        // Thirds are stacked inside the scale, wrapping past the seventh step. With steps 0 2 4 5
        // 7 9 11, i = 6 takes 5 as its fifth: 5 - 11 folds to 6, so that diminished triad is
        // dropped here and left to addDiminishedChords.
        const int32_t fifth = pc12 (iv[(size_t) ((i + 4) % 7)] - r);
        const int32_t third = pc12 (iv[(size_t) ((i + 2) % 7)] - r);
        if (fifth != 7 || (third != 3 && third != 4))
            continue;
        auto c = make (key + r, third == 3, i, 0, 1.0);
        // Degree 4 stays free for the major dominant that addMinorKeyChords adds.
        if (minorKey && i == 4 && c.minor)
            c.degree = 7;
        c.dominant = i == 4 && !c.minor;
        list.push_back (c);
    }
}

// The major dominant and the Neapolitan a minor key lacks.
void addMinorKeyChords (CandidateList& list, int32_t key, int32_t f, const FamilyWeights& w)
{
    // A scale with a raised seventh already has this chord as a diatonic triad, which then keeps
    // its kind 0 and weight 1.
    if (!exists (list, pc12 (key + 7), false))
    {
        auto c = make (key + 7, false, 4, 1, f <= 1 ? 0.9 : 0.35);
        c.dominant = true;
        list.push_back (c);
    }
    // Where the scale itself has a major triad on the flat second, that one stays and the
    // neapolitan flag remains unset.
    if (w.neapolitan > 0 && !exists (list, pc12 (key + 1), false))
    {
        auto c = make (key + 1, false, 3, 1, w.neapolitan);
        c.neapolitan = true;
        list.push_back (c);
    }
}

// The style's own chords: a bonus for a diatonic one, a new candidate
// otherwise; diatonic triads the style does not name lose a little.
void addStyleChords (CandidateList& list, int32_t key, int32_t style)
{
    // Runs parallel to the list: whatever is appended to the list below must be appended here too,
    // or the last loop would read past its end.
    std::vector<bool> matched (list.size(), false);
    for (const auto& e : getStyleChordCandidates (style))
    {
        const int32_t root = pc12 (key + e.offset);
        auto it = std::find_if (list.begin(), list.end(),
                                [&] (const Candidato& c) { return c.root == root && c.minor == e.minor; });
        if (it != list.end())
        {
            // A style weight of 2 is neutral, as log (1) is 0; 4 adds about 0.49 and 1 takes about
            // 0.49 away. The weight must be above 0. Entries that match the same chord add up.
            it->bonus += 0.7 * std::log (0.5 * e.weight);
            matched[(size_t) (it - list.begin())] = true;
            continue;
        }
        const int32_t off = pc12 (e.offset);
        // Offsets that no case below names keep degree 3, such as 5.
        int32_t degree = 3;
        if (off == 0)
            degree = 0;
        else if (off == 2)
            degree = 1;
        else if (off == 3 || off == 4)
            degree = 2;
        else if (off == 8)
            degree = 5;
        else if (off == 10)
            degree = 6;
        // Grows with the style weight up to a ceiling: 3 gives 0.36, and from 5 on it stays at
        // 0.6.
        auto c = make (root, e.minor, degree, 1, std::min (0.12 * e.weight, 0.6));
        // Same roles as in addBorrowedChords: 0 for the major chord on the flat six, 1 for the one
        // on the flat three.
        if (!e.minor && off == 8)
            c.borrowedRole = 0;
        else if (!e.minor && off == 3)
            c.borrowedRole = 1;
        list.push_back (c);
        matched.push_back (true);
    }
    for (size_t k = 0; k < list.size(); ++k)
        if (!matched[k] && list[k].kind == 0)
            list[k].bonus -= 0.4;
}

// Chords borrowed from the parallel minor, and the flat two.
void addBorrowedChords (CandidateList& list, int32_t key, int32_t f, int32_t style, const FamilyWeights& w)
{
    struct Borrowed
    {
        bool minor;
        int32_t offset, degree;
        double weight;
    };
    for (const auto& b : { Borrowed{ true, 5, 3, w.iv }, Borrowed{ false, 8, 5, w.flatSix },
                           Borrowed{ false, 10, 6, w.flatSeven }, Borrowed{ false, 3, 2, w.flatThree } })
    {
        // Style chords are added before this, so a chord the style already brought in keeps the
        // weight it got there.
        if (b.weight <= 0 || exists (list, pc12 (key + b.offset), b.minor))
            continue;
        auto c = make (key + b.offset, b.minor, b.degree, 1, b.weight);
        c.borrowedRole = b.offset == 8 ? 0 : b.offset == 3 ? 1 : -1;
        list.push_back (c);
    }
    if ((f == 2 || (f == 4 && style != 21)) && !exists (list, pc12 (key + 1), false))
    {
        auto c = make (key + 1, false, 3, 1, f == 2 ? 0.04 : 0.02);
        c.flatTwo = true;
        list.push_back (c);
    }
}

// Applied dominants of the diatonic chords.
void addAppliedDominants (CandidateList& list, int32_t key, double weight)
{
    // The size is fixed before the loop, so it does not run on into the chords it appends.
    const size_t n = list.size();
    for (size_t j = 0; j < n; ++j)
    {
        // The tonic is passed over, as its dominant belongs to the key itself. The test needs a
        // key already folded into 0..11.
        if (list[j].kind != 0 || list[j].root == key)
            continue;
        // In key 0, the chord on 2 asks for a major chord on 9; a minor chord on 9 does not block
        // it. The chord on 5 asks for a major chord on 0, which a major key already has, so
        // nothing is added.
        const int32_t t = pc12 (list[j].root + 7);
        if (exists (list, t, false))
            continue;
        auto c = make (t, false, -1, 2, weight);
        c.target = (int32_t) j;
        c.dominant = true;
        list.push_back (c);
    }
}

// Leading-tone and half-diminished sevenths, the minor-major tonic seventh
// and the diminished triads.
void addDiminishedChords (CandidateList& list, const std::vector<int32_t>& iv, int32_t key, bool minorKey, int32_t f)
{
    // In key 0 the tones are 11, 2, 5 and 8, three semitones apart.
    if (minorKey && leadingSevenths[f] > 0)
    {
        auto c = make (key + 11, true, 4, 1, leadingSevenths[f]);
        c.fifthInterval = 6;
        c.seventhInterval = 9;
        list.push_back (c);
    }
    if (!minorKey && halfDiminished[f] > 0)
    {
        // In key 0 the tones are 2, 5, 8 and 0; the 8 comes from the parallel minor.
        auto c = make (key + 2, true, 1, 1, halfDiminished[f]);
        c.fifthInterval = 6;
        c.seventhInterval = 10;
        list.push_back (c);
        if (f == 1)
        {
            // The dominant with a raised fifth, 7, 11 and 3 in key 0. It is added beside the plain
            // dominant without an exists() test, which would find that one and drop it.
            auto a = make (key + 7, false, 4, 1, 0.08);
            a.fifthInterval = 8;
            a.dominant = true;
            list.push_back (a);
        }
    }
    if (minorKey && f == 2)
    {
        // Stands beside the diatonic tonic and differs from it only in its seventh.
        auto c = make (key, true, 0, 1, 0.1);
        c.seventhInterval = 11;
        list.push_back (c);
    }
    if (f > 1)
        return;
    // The triad needs these steps in the scale. A minor key may lack step 11, since its leading
    // tone is raised by custom.
    const bool steps = hasStep (iv, 2) && hasStep (iv, 5) && (minorKey || hasStep (iv, 11));
    // exists() would not do here: the diminished seventh added above has the same root and minor
    // flag but must not keep the triad out. Only a chord without a seventh of its own does.
    const bool blocked = std::any_of (list.begin(), list.end(),
                                      [&] (const Candidato& c)
                                      { return c.root == pc12 (key + 11) && c.minor && c.seventhInterval < 0; });
    if (steps && !blocked)
    {
        auto c = make (key + 11, true, 4, 1, 0.2);
        c.fifthInterval = 6;
        list.push_back (c);
    }
    // In a scale 0 2 3 5 7 8 10 the triad on 2 has a fifth of 6, so addDiatonicTriads dropped it
    // and it comes back here as a chromatic candidate.
    if (minorKey && hasStep (iv, 2) && hasStep (iv, 5) && hasStep (iv, 8) && !exists (list, pc12 (key + 2), true))
    {
        auto c = make (key + 2, true, 1, 1, 0.35);
        c.fifthInterval = 6;
        list.push_back (c);
    }
}

// The chord sits on the flat six, with tones 8, 0, 3 and 6 in key 0. It may stand beside a plain
// major chord on that root, told apart by its flag and seventh. Family 1 has it in both modes,
// families 0 and 2 in minor only.
void addAugmentedSixth (CandidateList& list, int32_t key, bool minorKey, int32_t f, int32_t style)
{
    double augmentedSixthWeight = 0;
    if (f == 0 && minorKey && style != 0 && style != 5)
        augmentedSixthWeight = 0.08;
    else if (f == 1)
        augmentedSixthWeight = 0.15;
    else if (f == 2 && minorKey)
        augmentedSixthWeight = 0.05;
    if (augmentedSixthWeight > 0)
    {
        auto c = make (key + 8, false, 3, 1, augmentedSixthWeight);
        c.seventhInterval = 10;
        c.augmentedSixth = true;
        list.push_back (c);
    }
}

// Tritone substitutes of the applied dominants and of the tonic's, among
// the first n candidates.
void addTritoneSubstitutes (CandidateList& list, size_t n, int32_t f)
{
    for (size_t j = 0; j < n; ++j)
    {
        // The chord to resolve to: the target of an applied dominant, or the tonic itself. The
        // substitute lies a semitone above it. In key 0, the dominant on 9 leads to 2, so its
        // substitute is on 3, a tritone from 9.
        int32_t source = -1;
        if (list[j].kind == 2)
            source = list[j].target;
        else if (list[j].kind == 0 && list[j].degree == 0)
            source = (int32_t) j;
        if (source < 0 || source >= (int32_t) list.size())
            continue;
        const int32_t r = pc12 (list[(size_t) source].root + 1);
        if (exists (list, r, false))
            continue;
        auto c = make (r, false, -1, 2, tritone[f]);
        c.target = source;
        c.dominant = true;
        list.push_back (c);
    }
}

// The ii of each applied chord among the first n candidates.
void addAppliedTwos (CandidateList& list, size_t n, int32_t f)
{
    for (size_t j = 0; j < n; ++j)
    {
        if (list[j].kind != 2)
            continue;
        // In key 0, the applied dominant on 11 leads to 4 and gets a minor chord on 6. The one on
        // 9 would get a minor chord on 4, which a major key already has.
        const int32_t r = pc12 (list[j].root + 7);
        if (exists (list, r, true))
            continue;
        auto c = make (r, true, -1, 2, appliedTwo[f]);
        // Points at the applied dominant, not at the chord that dominant leads to, so the chain is
        // followed one link at a time.
        c.target = (int32_t) j;
        list.push_back (c);
    }
}

// Applied diminished (and half-diminished) sevenths a semitone below the
// diatonic chords.
void addAppliedLeadingTones (CandidateList& list, int32_t key, bool minorKey, int32_t f, double applied)
{
    const size_t present = list.size();
    for (size_t j = 0; j < present; ++j)
    {
        // A copy, because push_back below may move the list's storage while t is still in use.
        const auto t = list[j];
        if (t.kind != 0 || t.root == key || t.fifthInterval != 7)
            continue;
        // Family 3 approaches only the chords 2, 4, 7 and 9 semitones above the key this way.
        const int32_t above = pc12 (t.root - key);
        if (f == 3 && above != 2 && above != 4 && above != 7 && above != 9)
            continue;
        const bool isDominant = t.root == pc12 (key + 7) && !t.minor;
        // Leading into the dominant counts half as much again: with applied at 0.30 it weighs
        // 0.225 instead of 0.15.
        auto c = make (t.root - 1, true, -1, 2, 0.5 * applied * (isDominant ? 1.5 : 1.0));
        c.target = (int32_t) j;
        c.fifthInterval = 6;
        c.seventhInterval = 9;
        list.push_back (c);
        if (!t.minor && (f == 1 || f == 2))
        {
            auto h = c;
            h.seventhInterval = 10;
            h.weight = 0.2 * applied;
            list.push_back (h);
        }
        if (f == 3 && !minorKey)
        {
            if (isDominant)
            {
                // Same root as the diminished seventh just added, but half-diminished and with a
                // fixed weight that does not follow applied.
                auto d = make (key + 6, true, -1, 2, 0.3);
                d.target = (int32_t) j;
                d.fifthInterval = 6;
                d.seventhInterval = 10;
                list.push_back (d);
            }
            if (t.minor && above == 2)
            {
                // Reaches the minor chord on the second degree from a semitone above instead of
                // below: 3 down to 2 in key 0.
                auto d = make (key + 3, true, -1, 2, 0.1);
                d.target = (int32_t) j;
                d.fifthInterval = 6;
                d.seventhInterval = 9;
                list.push_back (d);
            }
        }
    }
}
} // namespace

CandidateList buildChordCandidates (int32_t key, int32_t scale, int32_t style)
{
    CandidateList list;
    const auto iv = scaleIntervals (scale);
    // The helpers index seven steps, so another scale length must stop here with an empty list.
    if (iv.size() != 7)
        return list;
    key = pc12 (key);
    const bool minorKey = isMinorHeptatonic (scale);
    const int32_t f = harmonicFamily (style);
    const auto w = familyWeights (f, style);

    addDiatonicTriads (list, iv, key, minorKey);
    if (minorKey)
        addMinorKeyChords (list, key, f, w);
    else
    {
        addStyleChords (list, key, style);
        addBorrowedChords (list, key, f, style, w);
    }
    if (w.applied > 0)
        addAppliedDominants (list, key, w.applied);
    addDiminishedChords (list, iv, key, minorKey, f);
    addAugmentedSixth (list, key, minorKey, f, style);

    // Taken once for both passes, so the second does not build a ii for the tritone substitutes
    // the first appends.
    const size_t n = list.size();
    // Family 4 has a weight in the table, but only style 21 makes use of it.
    if (tritone[f] > 0 && (f != 4 || style == 21))
        addTritoneSubstitutes (list, n, f);
    if (appliedTwo[f] > 0)
        addAppliedTwos (list, n, f);
    if (w.applied > 0 && style != 0 && style != 5 && f <= 3)
        addAppliedLeadingTones (list, key, minorKey, f, w.applied);

    // Comes last so that it cannot block another chord through exists(). In key 0 and family 2, an
    // applied dominant on 4 can still get its minor chord on 11.
    if (!minorKey && (f == 1 || f == 2) && style != 7)
    {
        auto c = make (key + 11, true, 4, 1, f == 1 ? 0.12 : 0.08);
        c.fifthInterval = 6;
        c.seventhInterval = 9;
        list.push_back (c);
    }
    return list;
}

// Walks the slots in order and changes them in place. A root of -1 means no chord is forced.
void fitForcedChordsToMelody (HarmonicSlotList& slots, const NoteList& notes, int32_t ppq, int32_t meterDen)
{
    const int32_t beat = beatTicksFor (ppq, meterDen);
    const NotesInStartOrder byStart (notes);
    for (size_t k = 0; k < slots.size(); ++k)
    {
        auto& s = slots[k];
        if (s.root < 0)
            continue;
        const int32_t m = slotMainPitchClass (s.start, s.length, byStart, beat);
        if (m < 0)
            continue;
        const int32_t l = pc12 (m - s.root);
        const int32_t seventh = (s.minor || s.dominant) ? 10 : 11;
        // The melody fits if it is the root, fifth or third, or the seventh when the chord has
        // one. Over a major chord on 0, a 9 clashes and an 11 passes only with the seventh set.
        if (l == 0 || l == 7 || l == (s.minor ? 3 : 4) || (s.seventh && l == seventh))
            continue;
        // Only the last slot of a group may get a replacement; earlier ones are simply released.
        const bool nextInGroup =
            k + 1 < slots.size() && slots[k + 1].section == s.section && slots[k + 1].group == s.group;
        if (nextInGroup)
        {
            s.root = -1;
            s.thirdInBass = false;
            continue;
        }
        if (s.root == s.key)
        {
            const bool minorKey = isMinorHeptatonic (s.scale);
            const int32_t d = pc12 (s.key + 7);
            const int32_t toD = pc12 (m - d);
            // The dominant is tried first: in key 0 a melody note 2 is the fifth of the chord on
            // 7, and 11 is its third.
            if (toD == 0 || toD == 7 || toD == 4)
            {
                forceSlotChord (s, d, false, true, false);
                // The slot before was already handled, so if it still forces the dominant it is
                // released, and the dominant is not forced twice in a row.
                if (k > 0 && slots[k - 1].section == s.section && slots[k - 1].group == s.group &&
                    slots[k - 1].root == pc12 (s.key + 7))
                    slots[k - 1].root = -1;
            }
            else
            {
                // Next comes the chord on the sixth degree, minor on 9 in a major key and major on
                // 8 in a minor one, hence the swapped thirds. In C major a melody A takes the
                // chord on 9, while an F fits neither chord and releases the slot.
                const int32_t c = pc12 (s.key + (minorKey ? 8 : 9));
                const int32_t toC = pc12 (m - c);
                if (toC == 0 || toC == 7 || toC == (minorKey ? 4 : 3))
                    forceSlotChord (s, c, !minorKey, false, false);
                else
                    s.root = -1;
            }
            // The flag belonged to the chord that was replaced or released.
            s.thirdInBass = false;
            continue;
        }
        s.root = -1;
        s.thirdInBass = false;
    }
}
