/*
 * Fits a harmonic plan to the melody in passes over the slots, which set four-slot patterns,
 * parallel sixths and the harmonic rhythm, and one over the chord list, which extends sequences.
 * The passes leave word for one another in the slots: a slot given a chord here is marked
 * patternFixed, and the other passes do not give it a new one. The rhythm pass can change the
 * number of slots, while continueSequences needs exactly one chord per slot, so its chords must
 * match the slot list it is given.
 */
#include "harmony/HarmonicPasses.h"

#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>

namespace
{
// Degree index 0..6 of a pitch class in a key, -1 when outside the scale.
int32_t degreeIndex (const std::vector<int32_t>& iv, int32_t key, int32_t pc)
{
    if (pc < 0)
        return -1;
    for (int32_t i = 0; i < (int32_t) iv.size(); ++i)
        if (pc12 (key + iv[(size_t) i]) == pc)
            return i;
    return -1;
}

// Callers pass the bass as key plus offset, so values above 11 are folded into one octave; a
// negative bass means none is set.
void setSlot (HarmonicSlot& s, int32_t root, bool minor, bool dominant, bool seventh, int32_t bass)
{
    forceSlotChord (s, root, minor, dominant, seventh);
    s.bass = bass < 0 ? -1 : pc12 (bass);
    s.patternFixed = true;
}
} // namespace

// Degrees count from 0 and wrap in both directions. In C major, degree 1 has root 2 and third 5,
// and 5 - 2 = 3 makes it minor. A scale without seven notes leaves the slot as it was.
void setDiatonicChord (HarmonicSlot& slot, int32_t degree, int32_t bassDegree)
{
    const auto iv = scaleIntervals (slot.scale);
    if (iv.size() != 7)
        return;
    const auto at = [&] (int32_t d) { return iv[(size_t) (((d % 7) + 7) % 7)]; };
    const int32_t root = pc12 (slot.key + at (degree));
    const int32_t third = pc12 (slot.key + at (degree + 2));
    setSlot (slot, root, pc12 (third - root) == 3, false, false, slot.key + at (bassDegree));
}

// Moves a window of four slots along the list, one slot on after a miss and four after a hit, so
// two patterns never overlap. The main melody tones choose the pattern, and a hash then decides
// whether it is used.
void applyHarmonicPatterns (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq,
                            int32_t meterDen, const std::vector<bool>& closingFlags)
{
    if (!isClassicalStyle (style) || slots.size() < 4 || notes.empty())
        return;
    const int32_t beat = beatTicksFor (ppq, meterDen);
    const NotesInStartOrder byStart (notes);
    const auto mainPc = [&] (const HarmonicSlot& s) { return slotMainPitchClass (s.start, s.length, byStart, beat); };
    size_t N = 0;
    while (N + 3 < slots.size())
    {
        auto& a = slots[N];
        // The chords are worked out from one key and scale, so the four slots must agree on both,
        // and none may already belong to a pedal, sequence or pattern.
        bool ok = scaleIntervals (a.scale).size() == 7;
        for (size_t t = N; t <= N + 3 && ok; ++t)
        {
            const auto& s = slots[t];
            if (s.section != a.section || s.key != a.key || s.scale != a.scale || s.pedal >= 0 || s.sequence ||
                s.patternFixed)
                ok = false;
        }
        const auto& last = slots[N + 3];
        // The first three slots must still be without a root. The fourth may already hold a plain
        // tonic chord, which is then kept.
        ok = ok && a.root < 0 && slots[N + 1].root < 0 && slots[N + 2].root < 0 &&
             (last.root < 0 || (last.root == last.key && !last.dominant && !last.thirdInBass));
        if (!ok)
        {
            ++N;
            continue;
        }
        const int32_t k = a.key;
        const auto iv = scaleIntervals (a.scale);
        // deg counts from 1, while setDiatonicChord counts from 0: deg (7) and its degree 6 are
        // the same tone. The test above has made sure that iv has seven entries.
        const auto deg = [&] (int32_t d) { return pc12 (k + iv[(size_t) d - 1]); };
        const bool minorKey = isMinorHeptatonic (a.scale);
        const bool closing =
            a.section >= 0 && a.section < (int32_t) closingFlags.size() && closingFlags[(size_t) a.section];
        const bool groupStart = N == 0 || slots[N - 1].section != a.section || slots[N - 1].group != a.group;
        const int32_t m0 = mainPc (a), m1 = mainPc (slots[N + 1]), m2 = mainPc (slots[N + 2]),
                      m3 = mainPc (slots[N + 3]);
        const bool known = m0 >= 0 && m1 >= 0 && m2 >= 0 && m3 >= 0;
        const bool triadTone = isAnyOf (m0, { k, pc12 (k + 4), pc12 (k + 7) });
        int32_t p = -1;
        if (known && !minorKey && closing && triadTone && m1 == deg (6) && m2 == deg (7) && m3 == k)
            p = 0;
        else if (known && groupStart && m0 == deg (3) && m1 == deg (2) && m2 == deg (1) && m3 == deg (7))
            p = 1;
        else if (m0 < 0)
        {
            ++N;
            continue;
        }
        else if (known && !minorKey && m0 == deg (5) && m1 == deg (4) && m2 == deg (4) && m3 == deg (3))
            p = 2;
        else if (known && !minorKey && triadTone && m1 == deg (6) && isAnyOf (m2, { pc12 (k + 2), pc12 (k + 9), k }) &&
                 m3 == deg (7))
        {
            // This pattern ends on the fifth degree, so a fourth slot that already holds the tonic
            // chord would spoil its goal.
            if (last.root >= 0)
            {
                ++N;
                continue;
            }
            p = 3;
        }
        else if (known && m0 == deg (6) && m1 == deg (5) && m2 == deg (4) && m3 == deg (3))
            p = 4;
        // The hash takes in the slot index, pattern and bar, so a repeated run decides the same
        // way. Values 0 to 74 of 100 let the pattern through.
        if (p < 0 || hashMix32 ((uint32_t) N * 977u + (uint32_t) p * 131u + (uint32_t) a.bar * 0x9E3779B1u) % 100 >= 75)
        {
            ++N;
            continue;
        }
        auto& b = slots[N + 1];
        auto& c = slots[N + 2];
        auto& d = slots[N + 3];
        const bool setLast = d.root < 0;
        switch (p)
        {
        case 0:
            // In C this gives C7, F, G7 and C over a held C. The pedal goes on all four slots,
            // even when the last one keeps its earlier chord.
            setSlot (a, k, false, true, true, k);
            setSlot (b, k + 5, false, false, false, k);
            setSlot (c, k + 7, false, true, true, k);
            if (setLast)
                setSlot (d, k, false, false, false, k);
            for (size_t t = N; t <= N + 3; ++t)
                slots[t].pedal = k;
            break;
        case 1:
            // In C major the melody E D C B gets C, G/B, Am and Em/G, with the bass stepping down
            // C B A G.
            setSlot (a, k, minorKey, false, false, k);
            setDiatonicChord (b, 4, 6);
            setDiatonicChord (c, 5, 5);
            if (setLast)
                setDiatonicChord (d, 2, 4);
            break;
        case 2:
            // In C the melody G F F E gets A7 over C sharp, Dm, G7/B and C; each root falls a
            // fifth to the next.
            setSlot (a, k + 9, false, true, true, k + 1);
            setSlot (b, k + 2, true, false, false, k + 2);
            setSlot (c, k + 7, false, true, true, k + 11);
            if (setLast)
                setSlot (d, k, false, false, false, k);
            break;
        case 3:
            // In C this gives C7/E, F, D7 over F sharp and G, so the bass climbs by semitones from
            // E to G.
            setSlot (a, k, false, true, true, k + 4);
            setSlot (b, k + 5, false, false, false, k + 5);
            setSlot (c, k + 2, false, true, true, k + 6);
            if (setLast)
                setSlot (d, k + 7, false, true, false, k + 7);
            break;
        default:
            // In C major the melody A G F E gets F, C/E, G7/D and C, and the bass walks down F E D
            // C; in minor its second note is E flat.
            setSlot (a, k + 5, minorKey, false, false, k + 5);
            setSlot (b, k, minorKey, false, false, minorKey ? k + 3 : k + 4);
            setSlot (c, k + 7, false, true, true, k + 2);
            if (setLast)
                setSlot (d, k, minorKey, false, false, k);
            break;
        }
        N += 4;
    }
}

// Finds runs of slots whose main tones step down the scale. Each tone becomes the root of a triad
// with its third in the bass, which puts the melody a sixth above the bass, octaves aside.
void planParallelSixths (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq, int32_t meterDen)
{
    if ((style != 0 && style != 13) || slots.size() <= 2 || notes.empty())
        return;
    const int32_t beat = beatTicksFor (ppq, meterDen);
    const auto n = slots.size();
    std::vector<int32_t> m (n);
    const NotesInStartOrder byStart (notes);
    for (size_t f = 0; f < n; ++f)
        m[f] = slotMainPitchClass (slots[f].start, slots[f].length, byStart, beat);
    const auto usable = [&] (size_t f)
    {
        const auto& s = slots[f];
        // A slot with a plan of its own or without a clear main tone ends a run.
        return s.root < 0 && s.pedal < 0 && !s.patternFixed && !s.sequence && !s.holdPrevious && m[f] >= 0;
    };
    size_t e = 0;
    while (e < n)
    {
        const auto& S = slots[e];
        const auto iv = scaleIntervals (S.scale);
        // Degrees whose fifth is not 7 semitones are refused: in major, degree 6 gives 5 - 11 =
        // -6, folded to 6. The lambda reads iv modulo 7, so the size test below must come before
        // its first call.
        const auto perfectFifth = [&] (int32_t i) { return pc12 (iv[(size_t) ((i + 4) % 7)] - iv[(size_t) i]) == 7; };
        if (!usable (e) || iv.size() != 7)
        {
            ++e;
            continue;
        }
        const int32_t i0 = degreeIndex (iv, S.key, m[e]);
        if (i0 < 0 || !perfectFifth (i0))
        {
            ++e;
            continue;
        }
        size_t t = e;
        while (t + 1 < n && usable (t + 1) && slots[t + 1].section == S.section && slots[t + 1].key == S.key &&
               slots[t + 1].scale == S.scale)
        {
            const int32_t here = degreeIndex (iv, S.key, m[t]);
            const int32_t next = degreeIndex (iv, S.key, m[t + 1]);
            // Adding 6 modulo 7 is one step down with wrap-around: from degree 0 it gives 6.
            if (next < 0 || next != (here + 6) % 7 || !perfectFifth (next))
                break;
            ++t;
        }
        // A run needs three slots. In C major the melody A G F has degrees 5, 4 and 3 and gets
        // Am/C, G/B and F/A.
        if (t >= e + 2)
            for (size_t x = e; x <= t; ++x)
            {
                const int32_t i = degreeIndex (iv, S.key, m[x]);
                const bool minor = pc12 (iv[(size_t) ((i + 2) % 7)] - iv[(size_t) i]) == 3;
                setSlot (slots[x], S.key + iv[(size_t) i], minor, i == 4 && !minor, false,
                         S.key + iv[(size_t) ((i + 2) % 7)]);
            }
        // The run was stretched as far as it goes, so one starting inside it could only be
        // shorter; the search resumes behind it.
        e = t + 1;
    }
}

// Builds a new list because a bar may gain or lose a slot. A held note splits a lone slot in two,
// a busy leaping melody merges a pair into one, and other slots are carried over in order.
void adjustHarmonicRhythm (HarmonicSlotList& slots, const NoteList& notes, int32_t style, int32_t ppq, int32_t meterDen)
{
    if (harmonicFamily (style) > 1 || style == 0 || style == 5 || notes.empty())
        return;
    const int32_t d = (meterDen == 2 || meterDen == 8) ? meterDen : 4;
    // With ppq 480 a beat is 960, 480 or 240 ticks for denominators 2, 4 and 8. The floor of 1
    // prevents a division by zero below.
    const int32_t B = std::max (1, 4 * ppq / d);
    const auto open = [] (const HarmonicSlot& s)
    { return s.root < 0 && s.pedal < 0 && !s.holdPrevious && !s.patternFixed && s.bass < 0 && !s.dominantPedal; };
    HarmonicSlotList out;
    out.reserve (slots.size() + 8);
    size_t i = 0;
    while (i < slots.size())
    {
        const auto& A = slots[i];
        const bool hasC = i + 1 < slots.size();
        // A downbeat slot followed by another downbeat, or by the end, has its bar to itself; a
        // pair is a bar with exactly two slots.
        const bool single = A.downbeat && (!hasC || slots[i + 1].downbeat);
        const bool pair = A.downbeat && hasC && !slots[i + 1].downbeat && slots[i + 1].bar == A.bar &&
                          (i + 2 >= slots.size() || slots[i + 2].downbeat);
        const int64_t g = A.start;
        const int64_t h = pair ? (int64_t) slots[i + 1].start + slots[i + 1].length : (int64_t) A.start + A.length;
        bool held = false;
        int32_t heldPc = -1;
        int32_t onsets = 0, leaps = 0;
        const Note* previous = nullptr;
        for (const auto& nt : notes)
        {
            const int64_t end = (int64_t) nt.start + nt.length;
            // A note is held if it enters from before and lasts through three quarters of the
            // span, or starts with the span and lasts to its end. For 0 to 1920 the first case
            // needs an end at 1440 or later. When several notes qualify, the last in the list
            // gives heldPc.
            if ((nt.start < g && end >= g + (3 * (h - g)) / 4) || (nt.start == g && end >= h))
            {
                held = true;
                heldPc = pc12 (nt.pitch);
            }
            if (nt.start >= g && nt.start < h)
            {
                ++onsets;
                // A leap is more than two semitones between neighbours in list order, both
                // starting inside the span.
                if (previous != nullptr && std::abs (nt.pitch - previous->pitch) > 2)
                    ++leaps;
                previous = &nt;
            }
        }
        const int64_t beats = (h - g) / B;
        // An odd number of beats stays whole, since its half would not fall on a beat. One onset
        // is allowed because the held note itself may start here.
        if (single && open (A) && beats >= 2 && beats % 2 == 0 && held && onsets <= 1)
        {
            auto first = A;
            first.length = (int32_t) (beats / 2) * B;
            first.heldPitch = heldPc;
            auto second = A;
            second.start = A.start + first.length;
            // The second half takes what is left, so the lengths still add up: 1920 ticks with a
            // beat of 480 become 960 and 960.
            second.length = A.length - first.length;
            second.downbeat = false;
            second.heldPitch = heldPc;
            out.push_back (first);
            if (second.length > 0)
                out.push_back (second);
            ++i;
            continue;
        }
        // This bar already has two slots, so nothing is split; the held pitch is noted on those
        // that are still open.
        if (pair && held && onsets <= 1)
        {
            auto a = A;
            auto c = slots[i + 1];
            if (open (a))
                a.heldPitch = heldPc;
            if (open (c))
                c.heldPitch = heldPc;
            out.push_back (a);
            out.push_back (c);
            i += 2;
            continue;
        }
        // Six onsets have five moves between them, so at least three must be leaps (2 * 3 >= 5).
        // The first slot then runs to the end of the pair and the second is dropped.
        if (pair && open (A) && open (slots[i + 1]) && onsets >= 6 && 2 * leaps >= onsets - 1)
        {
            auto a = A;
            a.length = (int32_t) (h - g);
            out.push_back (a);
            i += 2;
            continue;
        }
        out.push_back (A);
        ++i;
    }
    slots.swap (out);
}

namespace
{
// The bars of the phrase group each slot belongs to.
void groupBarsOf (const HarmonicSlotList& slots, std::vector<int32_t>& runFirst, std::vector<int32_t>& runLast)
{
    const auto n = slots.size();
    for (size_t f = 0; f < n;)
    {
        size_t e = f;
        while (e + 1 < n && slots[e + 1].section == slots[f].section && slots[e + 1].group == slots[f].group)
            ++e;
        // Both lists must already be as long as slots; all slots of a run get the same first and
        // last bar.
        for (size_t x = f; x <= e; ++x)
        {
            runFirst[x] = slots[f].bar;
            runLast[x] = slots[e].bar;
        }
        f = e + 1;
    }
}

// The k slots from j copy the k before them (from u) a constant number of
// scale steps away, in the same section, key and mode, with no chord or
// pedal of their own; shift is that number.
bool melodyRepeatsModel (const HarmonicSlotList& slots, const std::vector<int32_t>& m, const std::vector<int32_t>& iv,
                         size_t u, size_t j, size_t k, int32_t& shift)
{
    const auto n = slots.size();
    const auto& sj = slots[j];
    const int32_t key = sj.key;
    shift = -1;
    for (size_t l = 0; l < k; ++l)
    {
        const auto& model = slots[u + l];
        const auto& copy = slots[j + l];
        if (model.section != sj.section || copy.section != sj.section || model.key != key || copy.key != key ||
            model.scale != sj.scale || copy.scale != sj.scale || copy.root >= 0 || copy.patternFixed ||
            model.pedal >= 0 || copy.pedal >= 0)
            return false;
        // A planned dominant on a root other than the key's fifth, right after a copied slot, also
        // forbids the copy. At the last l this looks one slot beyond the copy.
        if (j + l + 1 < n && slots[j + l + 1].root >= 0 && slots[j + l + 1].dominant &&
            pc12 (slots[j + l + 1].root - slots[j + l + 1].key) != 7)
            return false;
        if (m[u + l] >= 0 && m[j + l] >= 0)
        {
            const int32_t ia = degreeIndex (iv, key, m[u + l]);
            const int32_t ib = degreeIndex (iv, key, m[j + l]);
            if (ia < 0 || ib < 0)
                return false;
            // The distance is folded to 0..6, so one step down counts as 6: from degree 2 to 1 it
            // is (-1 + 7) % 7. Slots without a main tone neither set nor contradict it.
            const int32_t s = ((ib - ia) % 7 + 7) % 7;
            if (shift < 0)
                shift = s;
            else if (s != shift)
                return false;
        }
    }
    // Turns down an exact repeat, where shift is 0, and a stretch where no pair of tones could be
    // compared, where it is still -1.
    return shift > 0;
}

// The model's chords moved shift scale steps, as plain diatonic chords;
// false when a model chord lies outside the scale.
bool transposeModelChords (const ChordList& chords, const std::vector<int32_t>& iv, int32_t key, size_t u, size_t j,
                           size_t k, int32_t shift, ChordList& fresh)
{
    for (size_t x = 0; x < k; ++x)
    {
        const int32_t ix = degreeIndex (iv, key, pc12 (chords[u + x].root));
        if (ix < 0)
            return false;
        const int32_t d = (ix + shift) % 7;
        // Starting from the chord already at the copy keeps the fields not set below. Results go
        // to fresh, so a later refusal leaves chords untouched.
        Chord c = chords[j + x];
        // In C major a model chord on D has index 1; with shift 6 it becomes (1 + 6) % 7 = 0, a C
        // major chord. The model's seventh is taken over if the new fifth is perfect.
        c.root = pc12 (key + iv[(size_t) d]);
        c.minor = pc12 (iv[(size_t) ((d + 2) % 7)] - iv[(size_t) d]) == 3;
        c.fifthInterval = pc12 (iv[(size_t) ((d + 4) % 7)] - iv[(size_t) d]);
        c.seventh = chords[u + x].seventh && c.fifthInterval == 7;
        c.dominant = !c.minor && c.fifthInterval == 7 && d == 4;
        c.seventhInterval = -1;
        c.bass = -1;
        c.augmentedSixth = 0;
        c.kind = 0;
        c.planned = c.thirdInBass = c.applied = false;
        fresh.push_back (c);
    }
    return true;
}

// Where the model falls a fifth to its next chord, the copy does too as an
// applied dominant, when the melody allows it.
void copyAppliedDominants (ChordList& fresh, const ChordList& chords, const std::vector<int32_t>& m, size_t u, size_t j,
                           size_t k)
{
    // Stops one short, because the last chord has no successor inside the copy.
    for (size_t x = 0; x + 1 < k; ++x)
    {
        const auto& ma = chords[u + x];
        const auto& mb = chords[u + x + 1];
        auto& c = fresh[x];
        const int32_t mel = m[j + x];
        const bool melodyOk =
            mel < 0 || isAnyOf (pc12 (mel - c.root), { 0, 4, 7 }) || (c.seventh && pc12 (mel - c.root) == 10);
        // A root difference of 7 is a falling fifth, as from G to C (7 - 0). When shift 1 turns
        // that into A to D, A minor becomes A major, unless the melody has a C there, 3 semitones
        // above the root.
        if (!ma.minor && pc12 (ma.root - mb.root) == 7 && pc12 (c.root - fresh[x + 1].root) == 7 && !c.dominant &&
            melodyOk)
        {
            c.minor = false;
            c.dominant = true;
            c.applied = true;
            // Needed when the diatonic fifth was diminished, as for B going to E in C major.
            c.fifthInterval = 7;
        }
    }
}

// Every main melody tone over the copy is a tone of its new chord.
bool melodyInChords (const ChordList& fresh, const std::vector<int32_t>& m, size_t j, size_t k)
{
    // Has to run after copyAppliedDominants, which can change a chord's third and fifth. The
    // seventh counts if the chord has one: 10 semitones for minor and dominant chords, 11 for the
    // others. Slots without a main tone pass.
    for (size_t x = 0; x < k; ++x)
    {
        if (m[j + x] < 0)
            continue;
        const auto& c = fresh[x];
        const int32_t i = pc12 (m[j + x] - c.root);
        const int32_t seventh = (c.minor || c.dominant) ? 10 : 11;
        if (i != 0 && i != (c.minor ? 3 : 4) && i != c.fifthInterval && !(c.seventh && i == seventh))
            return false;
    }
    return true;
}

// The sequence kinds of a section: free in developments, transitions and
// (style 5) episodes, strict in expositions and recapitulations.
void sequenceFreedom (const Section& section, int32_t style, bool& freeSection, bool& strict)
{
    const auto name = normalizedSectionName (section.name);
    freeSection = isDevelopmentSection (section) || startsWithAnyOf (name, { "transic", "transit" }) ||
                  (style == 5 && name.find ("episod") != std::string::npos);
    strict = !freeSection && style != 5 && startsWithAnyOf (name, { "expo", "recap", "reexpos" });
}

// Continues at slot j the sequence of the two bars (else the one bar)
// before it; the slots written, 0 for none.
size_t continueSequenceAt (ChordList& chords, const HarmonicSlotList& slots, const std::vector<int32_t>& m,
                           const std::vector<int32_t>& runFirst, const std::vector<int32_t>& runLast,
                           const std::vector<int32_t>& iv, size_t j, bool strict)
{
    const auto n = slots.size();
    const auto& sj = slots[j];
    const int32_t key = sj.key;
    // Two bars are tried first, so the longer model wins when both would fit.
    for (int32_t p : { 2, 1 })
    {
        size_t k = 0;
        // k is the number of slots in the copy, and the model is the same number of slots before
        // j. If the earlier bars are divided differently, u may miss a barline, which the downbeat
        // test on slots[u] catches.
        while (j + k < n && slots[j + k].bar < sj.bar + p)
            ++k;
        if (k < 2 || j < k || !sj.downbeat)
            continue;
        const size_t u = j - k;
        const bool aligned = slots[u].downbeat && j + k <= n;
        bool ok = aligned;
        // In strict sections the model lies in the later half of the same group and the copy ends
        // before the group's last bar, which keeps its own chords. In a group of bars 0 to 7 the
        // model starts at bar 4 or later, so one-bar copies fit at bars 5 and 6, but a two-bar
        // copy would reach bar 7 and fails.
        if (strict)
            ok = ok && slots[u].group == sj.group &&
                 slots[u].bar >= runFirst[j] + std::max (1, (runLast[j] - runFirst[j] + 1) / 2) &&
                 slots[j + k - 1].bar < runLast[j];
        if (!ok)
            continue;
        int32_t shift = -1;
        if (!melodyRepeatsModel (slots, m, iv, u, j, k, shift))
            continue;
        ChordList fresh;
        if (!transposeModelChords (chords, iv, key, u, j, k, shift, fresh))
            continue;
        copyAppliedDominants (fresh, chords, m, u, j, k);
        if (!melodyInChords (fresh, m, j, k))
            continue;
        // Written after all tests have passed. The new chords can serve as the model for the next
        // call, which is how a sequence goes on.
        for (size_t x = 0; x < k; ++x)
            chords[j + x] = fresh[x];
        return k;
    }
    return 0;
}
} // namespace

void continueSequences (ChordList& chords, const HarmonicSlotList& slots, const std::vector<Section>& sections,
                        const NoteList& notes, int32_t style, int32_t ppq, int32_t meterDen)
{
    const auto n = slots.size();
    if (chords.size() != n || notes.empty() || harmonicFamily (style) > 1)
        return;
    const int32_t beat = beatTicksFor (ppq, meterDen);
    // Notes and slots stay the same during the walk, so main tones and group bars are worked out
    // once; the chords alone change.
    std::vector<int32_t> m (n), runFirst (n), runLast (n);
    const NotesInStartOrder byStart (notes);
    for (size_t f = 0; f < n; ++f)
        m[f] = slotMainPitchClass (slots[f].start, slots[f].length, byStart, beat);
    groupBarsOf (slots, runFirst, runLast);
    // No slot index equals this value, so the first copy starts a new count.
    size_t lastEnd = (size_t) -1;
    int32_t count = 0;
    size_t lastLength = 1;
    size_t j = 0;
    while (j < n)
    {
        const auto& sj = slots[j];
        if (sj.section < 0 || sj.section >= (int32_t) sections.size())
        {
            ++j;
            continue;
        }
        bool freeSection = false, strict = false;
        sequenceFreedom (sections[(size_t) sj.section], style, freeSection, strict);
        if (!freeSection && !strict)
        {
            ++j;
            continue;
        }
        // After two copies in a row the next stretch of equal length keeps its chords. Four-slot
        // copies at 4 and 8 leave lastEnd at 12, and j then jumps from 12 to 16.
        if (j == lastEnd && count >= 2)
        {
            j += std::max<size_t> (1, lastLength);
            count = 0;
            continue;
        }
        const auto iv = scaleIntervals (sj.scale);
        if (iv.size() != 7)
        {
            ++j;
            continue;
        }
        const size_t k = continueSequenceAt (chords, slots, m, runFirst, runLast, iv, j, strict);
        if (k == 0)
        {
            ++j;
            continue;
        }
        // A copy that starts right where the last one ended adds to the count; after a gap the
        // count begins again at 1.
        count = j == lastEnd ? count + 1 : 1;
        lastLength = k;
        lastEnd = j + k;
        j += k;
    }
}
