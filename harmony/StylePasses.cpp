/*
 * Edits a chord list in place with a series of idiomatic substitutions chosen by style, each pass
 * working on what the earlier ones left. Most passes pair chord j with slot j, so they run only
 * while both lists have the same size. The pass that splits chords into three ends that pairing
 * and therefore comes after them; the plagal extension that follows needs only the ends of the
 * lists. Chance decisions are hashes of values such as the plan seed, a chord start, a section or
 * a bar, so no random generator state is carried between passes.
 */
#include "harmony/StylePasses.h"

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/HarmonicSlots.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>

namespace
{
bool sounds (const NoteList& notes, int64_t from, int64_t to, int32_t pc)
{
    // The span is half open: a note ending exactly at from, or starting at to, does not count. The
    // sum is widened to 64 bits so that start plus length cannot overflow. The pc argument must
    // already be in 0..11.
    return std::any_of (notes.begin(), notes.end(),
                        [&] (const Note& n)
                        { return n.start < to && (int64_t) n.start + n.length > from && pc12 (n.pitch) == pc; });
}

// Pitch class sounding at a tick, -1 for none (the last such note).
int32_t soundingAt (const NoteList& notes, int64_t tick)
{
    int32_t pc = -1;
    for (const auto& n : notes)
        if (n.start <= tick && (int64_t) n.start + n.length > tick)
            pc = pc12 (n.pitch);
    return pc;
}

// Every note overlapping the span lies in the set (relative to root).
bool allOverlappingIn (const NoteList& notes, int64_t from, int64_t to, int32_t root,
                       std::initializer_list<int32_t> intervals)
{
    for (const auto& n : notes)
        if (n.start < to && (int64_t) n.start + n.length > from && !isAnyOf (pc12 (n.pitch - root), intervals))
            return false;
    return true;
}

bool chordTone (const Chord& c, int32_t pc)
{
    // The seventh counts only while the chord's seventh flag is set, so removing a seventh also
    // changes what can prepare the next chord.
    return pc == pc12 (c.root) || pc == chordThirdPitchClass (c) || pc == pc12 (c.root + c.fifthInterval) ||
           (c.seventh && pc == chordSeventhPitchClass (c));
}

// A seventh (root + 10 minor, + 11 major) prepared by the chord before.
bool preparedSeventh (const Chord& c, const Chord& previous)
{
    // The seventh is derived from the chord's quality and ignores seventhInterval. For D minor it
    // is 0 (C), which F major before it prepares and a plain G major does not. A repeated root
    // also counts as preparation.
    const int32_t seventh = pc12 (c.root + (c.minor ? 10 : 11));
    return chordTone (previous, seventh) || pc12 (previous.root) == pc12 (c.root);
}

bool plainTriadOn (const Chord& c, int32_t root, bool minor)
{
    // Despite the name, only root and quality are compared. Sevenths, bass, pedal and altered
    // fifths pass unnoticed, so callers that care must test them separately.
    return pc12 (c.root) == pc12 (root) && c.minor == minor;
}

const HarmonicSlot& slotAt (const HarmonicSlotList& slots, size_t j)
{
    // Clamps to the last slot when j runs past the end. The list must not be empty, or size() - 1
    // would wrap around.
    return slots[std::min (j, slots.size() - 1)];
}

// P1: V -> IV6.
void subdominantSixthAfterDominant (ChordList& chords, const HarmonicSlotList& slots)
{
    for (size_t j = 1; j < chords.size(); ++j)
    {
        auto& c = chords[j];
        const auto& s = slotAt (slots, j);
        // Both chords are judged in the key of the second one's slot. In C, F major after G major
        // gets A, its third, in the bass, unless a bass or pedal is already set.
        if (plainTriadOn (c, s.key + 5, false) && plainTriadOn (chords[j - 1], s.key + 7, false) && c.bass < 0 &&
            c.pedal < 0 && s.pedal < 0)
            c.bass = pc12 (s.key + 9);
    }
}

// P2: only prepared sevenths.
void keepPreparedSevenths (ChordList& chords)
{
    for (size_t j = 1; j < chords.size(); ++j)
    {
        auto& c = chords[j];
        // Dominant sevenths and those with an explicit interval are exempt. The loop runs forward,
        // so a seventh removed here can no longer prepare the chord after it. The first chord has
        // no predecessor and is left alone.
        if (c.seventh && !c.dominant && c.seventhInterval < 0 && !preparedSeventh (c, chords[j - 1]))
            c.seventh = false;
    }
}

// P3: ii6/5 before the cadence.
void supertonicSeventhBeforeCadence (ChordList& chords, const HarmonicSlotList& slots, uint32_t seed)
{
    for (size_t j = 1; j + 1 < chords.size(); ++j)
    {
        auto& c = chords[j];
        const auto& s = slotAt (slots, j);
        const auto& next = chords[j + 1];
        if (isMinorHeptatonic (s.scale) || !plainTriadOn (c, s.key + 2, true) || c.seventh)
            continue;
        // The next chord must be a planned one: either the major dominant, or a chord on the tonic
        // with the fifth in the bass. The slot key is compared without reduction, so it has to lie
        // in 0..11.
        const bool toDominant = next.planned && plainTriadOn (next, s.key + 7, false);
        const bool toSixFour = next.planned && pc12 (next.root) == s.key && next.bass == pc12 (s.key + 7);
        if (!(toDominant || toSixFour) || !preparedSeventh (c, chords[j - 1]))
            continue;
        // Residues 0 to 29 go on, which is about 30 chords in 100. Seed and chord start both enter
        // the hash, so each candidate is drawn separately.
        if (hashMix32 (seed * 0x9E3779B1u + (uint32_t) c.start * 31u + 1381u) % 100 >= 30)
            continue;
        c.seventh = true;
        // In C this turns D minor into D F A C with F in the bass. An existing bass or pedal is
        // kept, and then only the seventh is added.
        if (c.bass < 0 && c.pedal < 0 && s.pedal < 0)
            c.bass = pc12 (s.key + 5);
    }
}

// P4: the leading-tone diminished seventh in minor cadences.
void leadingToneDiminishedSevenths (ChordList& chords)
{
    for (size_t j = 0; j + 1 < chords.size(); ++j)
    {
        auto& c = chords[j];
        const auto& next = chords[j + 1];
        // A root difference of 7 means the chord falls a fifth to the next one, as E (4) to A (9):
        // 4 - 9 reduces to 7.
        if (!c.planned || c.minor || !c.dominant || !next.minor || pc12 (c.root - next.root) != 7)
            continue;
        if (j > 0 && chords[j - 1].augmentedSixth != 0)
            continue;
        // The plan seed is not part of this hash, so a chord at a given start gets the same
        // decision under every seed.
        if (hashMix32 ((uint32_t) c.start * 7u + 31u) % 100 >= 30)
            continue;
        // The new root is the old major third. E major before A minor becomes root 8 with 11, 2
        // and 5 above it: G sharp, B, D, F. Clearing the dominant flag and setting minor keeps the
        // ninth and thirteenth passes away from it.
        c.root = pc12 (c.root + 4);
        c.minor = c.seventh = true;
        c.fifthInterval = 6;
        c.seventhInterval = 9;
        c.dominant = false;
    }
}

// P5: added ninths on dominants.
void dominantNinths (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes, int32_t style)
{
    for (size_t j = 0; j + 1 < chords.size(); ++j)
    {
        auto& c = chords[j];
        // Styles 2, 3 and 17 consider every dominant; 4, 7 and 8 about one in three, chosen by
        // chord start.
        const bool gate = isAnyOf (style, { 2, 3, 17 }) ||
                          (isAnyOf (style, { 4, 7, 8 }) && hashMix32 ((uint32_t) c.start + 911u) % 3 == 0);
        if (!gate || c.minor || !c.dominant || c.kind != 0 || c.fifthInterval != 7 ||
            pc12 (c.root - chords[j + 1].root) != 7)
            continue;
        const auto& s = slotAt (slots, j);
        const bool flatIn = inSlotScale (s, pc12 (c.root + 1)), naturalIn = inSlotScale (s, pc12 (c.root + 2));
        // The slot's scale decides when it holds just one of the two ninths; otherwise the next
        // chord's quality does. On G in C major, 9 is in the scale and 8 is not, so the ninth is
        // natural (kind 1); with 8 in and 9 out it is flat (kind 4).
        bool flat = chords[j + 1].minor;
        if (flatIn && !naturalIn)
            flat = true;
        else if (naturalIn && !flatIn)
            flat = false;
        const int32_t tone = pc12 (c.root + (flat ? 1 : 2));
        // A ninth that the notes already sound during the chord is not added again.
        if (!sounds (notes, c.start, (int64_t) c.start + c.length, tone))
            c.kind = flat ? 4 : 1;
    }
}

// P6: jazz thirteenths.
void jazzThirteenths (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes, int32_t beatLength)
{
    for (size_t j = 0; j + 1 < chords.size(); ++j)
    {
        auto& c = chords[j];
        const auto& next = chords[j + 1];
        const auto& s = slotAt (slots, j);
        if (c.minor || c.kind != 0 || c.fifthInterval != 7 || c.augmentedSixth != 0)
            continue;
        // Two resolutions qualify: a dominant a semitone above the next root, as D flat to C, or
        // the major chord on the flat seventh degree going to a major tonic, as B flat to C in C.
        const bool semitoneDown = c.dominant && pc12 (c.root - next.root) == 1;
        const bool backdoor = pc12 (c.root) == pc12 (s.key + 10) && pc12 (next.root) == s.key && !next.minor;
        if (!semitoneDown && !backdoor)
            continue;
        // Notes 1, 3 or 8 semitones above the root block the change if they last at least a beat
        // or already sound at the chord's start. Shorter ones entering later are tolerated.
        const bool clash = std::any_of (notes.begin(), notes.end(),
                                        [&] (const Note& n)
                                        {
                                            return n.start < (int64_t) c.start + c.length &&
                                                   (int64_t) n.start + n.length > c.start &&
                                                   isAnyOf (pc12 (n.pitch - c.root), { 1, 3, 8 }) &&
                                                   (n.length >= beatLength || n.start <= c.start);
                                        });
        if (clash)
            continue;
        // The flat seventh degree chord may arrive without these flags, so both are set here and
        // any explicit seventh interval is dropped.
        c.seventh = c.dominant = true;
        c.seventhInterval = -1;
        c.kind = 5;
    }
}

// P7: flat ninth at the end of a dominant pedal.
void flatNinthEndingDominantPedal (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes)
{
    const size_t count = chords.size();
    for (size_t j = 0; j < count; ++j)
    {
        const auto& s = slots[j];
        // Only the last slot of a run qualifies: with slots 4, 5 and 6 marked as pedal, just 6
        // goes on. The direct indexing relies on equal list sizes.
        if (!s.dominantPedal || (j + 1 < count && slots[j + 1].dominantPedal))
            continue;
        auto& c = chords[j];
        if (c.minor || c.fifthInterval != 7 || pc12 (c.root) != pc12 (s.key + 7))
            continue;
        // A sounding natural ninth would clash with the flat one, so the chord then stays as it
        // is. Otherwise kind 4 also replaces a natural ninth set by the earlier ninth pass.
        if (!sounds (notes, c.start, (int64_t) c.start + c.length, pc12 (c.root + 2)))
        {
            c.dominant = true;
            c.kind = 4;
        }
    }
}

// P8: Picardy third.
void picardyThird (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes, int32_t style,
                   uint32_t seed)
{
    // Percent chance by style; at 0 the pass does nothing. The draw uses the seed alone, once per
    // piece.
    const uint32_t chance = (style == 0 || style == 5) ? 70u : style == 1 ? 30u : 0u;
    const auto& s = slots.back();
    auto& c = chords.back();
    // The final chord turns major only if no note sounds the minor third during it; in A minor,
    // any C there prevents the change. Only the ends of both lists are read, so their sizes may
    // differ.
    if (chance > 0 && isMinorHeptatonic (s.scale) && pc12 (c.root) == s.key && c.minor &&
        hashMix32 (seed * 0x9E3779B1u + 1601u) % 100 < chance &&
        !sounds (notes, c.start, (int64_t) c.start + c.length, pc12 (s.key + 3)))
        c.minor = false;
}

// The pair of P9: bVI in place of I and ii°6 in place of IV, each only where
// the melody sounds a tone of it. True when either changed.
bool minorVariationPair (Chord& ca, Chord& cb, int32_t k, const NoteList& notes)
{
    bool changed = false;
    const int32_t atA = soundingAt (notes, ca.start);
    // Silence at the chord's start, given as -1, counts as a fit. The two chords are tested
    // independently, so one may change while the other stays; planned, pedal and dominant chords
    // are kept.
    if (!ca.planned && ca.pedal < 0 && !ca.dominant && (atA < 0 || isAnyOf (pc12 (atA - k), { 8, 0, 3 })))
    {
        ca.root = pc12 (k + 8);
        ca.minor = false;
        ca.seventh = false;
        ca.bass = -1;
        ca.kind = 0;
        ca.fifthInterval = 7;
        changed = true;
    }
    const int32_t atB = soundingAt (notes, cb.start);
    if (!cb.planned && cb.pedal < 0 && !cb.dominant && (atB < 0 || isAnyOf (pc12 (atB - k), { 2, 5, 8 })))
    {
        // For k = 0 this is D, F, A flat with F in the bass.
        cb.root = pc12 (k + 2);
        cb.minor = true;
        cb.seventh = false;
        cb.fifthInterval = 6;
        cb.bass = pc12 (k + 5);
        cb.kind = 0;
        changed = true;
    }
    return changed;
}

// P9: the theme's opening I-IV returns in the minor variation as bVI-ii°6.
void minorVariationOpening (ChordList& chords, const HarmonicSlotList& slots, const FormPlan& plan,
                            const NoteList& notes)
{
    const size_t count = chords.size();
    const int32_t cs = contrastingSectionIndex (plan);
    size_t firstOfC = count;
    for (size_t k = 0; k < count; ++k)
        if (slots[k].section == cs)
        {
            firstOfC = k;
            break;
        }
    if (cs < 1 || firstOfC >= count)
        return;
    // Theme chords are matched to the variation by time: if that section begins 7680 ticks after
    // the form, a theme chord at 480 is sought at 8160.
    const int64_t off = (int64_t) slots[firstOfC].start - slots[0].start;
    const auto findSlot = [&] (int64_t start) -> size_t
    {
        // The start must match exactly within group 0 of the contrasting section. Failure returns
        // count, which the caller tests for.
        for (size_t k = 1; k < count; ++k)
            if (slots[k].section == cs && slots[k].group == 0 && chords[k].start == start)
                return k;
        return count;
    };
    for (size_t j = 1; j + 1 < count; ++j)
    {
        const auto& sj = slots[j];
        const auto& sn = slots[j + 1];
        if (sj.section != 0 || sj.group != 0 || sn.section != 0 || sn.group != 0)
            continue;
        if (!plainTriadOn (chords[j], sj.key, false) || !plainTriadOn (chords[j + 1], sn.key + 5, false) ||
            chords[j + 1].planned)
            continue;
        const size_t a = findSlot (chords[j].start + off);
        const size_t b = findSlot (chords[j + 1].start + off);
        // The two counterparts must be neighbours in a minor scale, or the progression would not
        // be the theme's.
        if (a >= count || b != a + 1 || !isMinorHeptatonic (slots[a].scale))
            continue;
        // Stops at the first pair where something changed; a pair whose melody allows neither
        // chord lets the search go on.
        if (minorVariationPair (chords[a], chords[b], slots[a].key, notes))
            break;
    }
}

// P10: chromatic mediants at a return.
void chromaticMediantsAtReturns (ChordList& chords, const HarmonicSlotList& slots, const FormPlan& plan,
                                 const NoteList& notes, uint32_t seed)
{
    for (size_t g = 1; g < chords.size(); ++g)
    {
        const auto& s = slots[g];
        // Only the first slot of a return section is considered, so g - 1 is the last chord of the
        // section before.
        if (s.section == slots[g - 1].section || !isReturnSection (plan, s.section))
            continue;
        const auto name = s.section >= 0 && s.section < (int32_t) plan.sections.size()
                              ? normalizedSectionName (plan.sections[(size_t) s.section].name)
                              : std::string();
        if (name.find ("recap") != std::string::npos || name.find ("reexpos") != std::string::npos ||
            isMinorHeptatonic (s.scale) || (s.root >= 0 && s.root != s.key))
            continue;
        auto& before = chords[g - 1];
        auto& at = chords[g];
        if (!plainTriadOn (before, s.key + 7, false) || !plainTriadOn (at, s.key, false))
            continue;
        if (hashMix32 (seed * 0x9E3779B1u + (uint32_t) s.section * 69069u + 4211u) % 100 >= 20)
            continue;
        const int32_t xs = soundingAt (notes, before.start), ys = soundingAt (notes, at.start);
        // Melody tones relative to the key, or -1 when nothing sounds, which then fits either
        // option.
        const int32_t x = xs < 0 ? -1 : pc12 (xs - s.key), y = ys < 0 ? -1 : pc12 (ys - s.key);
        // In C, G to C becomes E flat to G (third) or A flat to F (sixth). Each set lists the
        // tones of the new chord.
        const bool third = (x < 0 || isAnyOf (x, { 3, 7, 10 })) && (y < 0 || isAnyOf (y, { 7, 11, 2 }));
        const bool sixth = (x < 0 || isAnyOf (x, { 8, 0, 3 })) && (y < 0 || isAnyOf (y, { 5, 9, 0 }));
        if (!third && !sixth)
            continue;
        bool useThird = third;
        // Both options fit only when nothing sounds at the return, since 7, 11, 2 and 5, 9, 0
        // share no tone. A separate hash bit then chooses.
        if (third && sixth)
            useThird = (hashMix32 (seed * 40503u + 7u + (uint32_t) s.section) & 1u) != 0;
        const auto plainMajor = [] (Chord& c, int32_t root)
        {
            // Everything tied to the old root is reset, because a leftover bass, pedal or seventh
            // would belong to the previous harmony. Start, length and the planned flag remain.
            c.root = pc12 (root);
            c.minor = c.seventh = c.dominant = c.applied = false;
            c.pedal = c.bass = -1;
            c.kind = 0;
            c.augmentedSixth = 0;
            c.fifthInterval = 7;
            c.seventhInterval = -1;
        };
        plainMajor (before, s.key + (useThird ? 3 : 8));
        plainMajor (at, s.key + (useThird ? 7 : 5));
    }
}

// P11: common-tone diminished sevenths inside long tonic chords.
void commonToneDiminishedSevenths (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes,
                                   int32_t beatTicks)
{
    const size_t count = chords.size();
    // The result is built in a second list and swapped in at the end, so the reference to the
    // current chord and the slot index stay valid while chords are split.
    ChordList out;
    out.reserve (count + 8);
    for (size_t j = 0; j < count; ++j)
    {
        const auto& c = chords[j];
        const auto& s = slots[j];
        // The first and last chords are excluded, and the chord must last at least four beats.
        // About a quarter of the rest pass, drawn by bar number.
        const bool candidate = j > 0 && j + 1 < count && s.downbeat && !isMinorHeptatonic (s.scale) &&
                               plainTriadOn (c, s.key, false) && !c.seventh && !c.planned && c.pedal < 0 &&
                               c.bass < 0 && !c.dominant && c.kind == 0 && c.length >= 4 * beatTicks &&
                               hashMix32 ((uint32_t) s.bar * 0x85EBCA77u + 1213u) % 100 < 25;
        const int32_t half = c.length / 2, quarter = c.length / 4;
        // Only the third quarter of the chord is replaced, so just the notes sounding there must
        // belong to the diminished chord. A chord of 1920 ticks becomes 960, 480 and 480.
        if (candidate && allOverlappingIn (notes, (int64_t) c.start + half, (int64_t) c.start + half + quarter, c.root,
                                           { 0, 3, 6, 9 }))
        {
            auto head = c;
            head.length = half;
            Chord dim = c;
            // Built on the minor third above the tonic: in C, E flat, G flat, A and C. The old
            // root is the shared tone and is held as pedal.
            dim.root = pc12 (c.root + 3);
            dim.minor = dim.seventh = true;
            dim.fifthInterval = 6;
            dim.seventhInterval = 9;
            dim.applied = false;
            dim.pedal = pc12 (c.root);
            dim.start = c.start + half;
            dim.length = quarter;
            auto tail = c;
            tail.start = c.start + half + quarter;
            // The tail takes the remainder, so rounding loses nothing: 1923 ticks split into 961,
            // 480 and 482.
            tail.length = c.start + c.length - tail.start;
            out.push_back (head);
            out.push_back (dim);
            out.push_back (tail);
        }
        else
            out.push_back (c);
    }
    chords.swap (out);
}

// P12: plagal extension of the final tonic.
void plagalExtension (ChordList& chords, const HarmonicSlotList& slots, const NoteList& notes, int32_t beatTicks)
{
    const auto& s = slots.back();
    // A copy is needed here because the last element is popped before its head and tail are
    // written back. The caller ensures there are at least two chords.
    const auto last = chords.back();
    const auto& before = chords[chords.size() - 2];
    const bool minorScale = isMinorHeptatonic (s.scale);
    const int32_t four = pc12 (s.key + 5);
    const int32_t half = last.length / 2, quarter = last.length / 4;
    // The tonic must be free of a pedal, last four beats or more and follow the major dominant.
    // Notes in its third quarter must all belong to the subdominant, minor in a minor scale.
    if (pc12 (last.root) == s.key && last.pedal < 0 && last.length >= 4 * beatTicks &&
        plainTriadOn (before, s.key + 7, false) &&
        allOverlappingIn (notes, (int64_t) last.start + half, (int64_t) last.start + half + quarter, four,
                          { 0, 7, minorScale ? 3 : 4 }))
    {
        auto head = last;
        head.length = half;
        // Starting from initChord instead of a copy keeps the tonic's bass, seventh and other
        // settings out of the inserted chord.
        Chord plagal = initChord();
        plagal.root = four;
        plagal.minor = minorScale;
        plagal.start = last.start + half;
        plagal.length = quarter;
        auto tail = last;
        tail.start = last.start + half + quarter;
        tail.length = last.start + last.length - tail.start;
        chords.pop_back();
        chords.push_back (head);
        chords.push_back (plagal);
        chords.push_back (tail);
    }
}
} // namespace

void applyStylePasses (ChordList& chords, const HarmonicSlotList& slots, const FormPlan& plan, const NoteList& notes,
                       int32_t style, int32_t scale, int32_t ppq, int32_t meterDen, int32_t beatTicks)
{
    // The passes below take back() and size() - 1 without checking, so both lists must hold
    // something.
    if (chords.empty() || slots.empty())
        return;
    const auto seed = (uint32_t) plan.seed;
    // Ticks of one meter beat: 480 per quarter with denominator 8 gives 240. The max avoids a
    // division by zero.
    const int32_t beatLength = 4 * ppq / std::max (1, meterDen);
    const bool oneToOne = chords.size() == slots.size();

    if (oneToOne)
    {
        if (harmonicFamily (style) == 0)
            subdominantSixthAfterDominant (chords, slots);
        if (isAnyOf (style, { 0, 1, 5, 6, 9, 11, 12, 13, 14 }))
            keepPreparedSevenths (chords);
        if (isAnyOf (style, { 1, 6, 9, 11, 12, 13, 14 }))
            supertonicSeventhBeforeCadence (chords, slots, seed);
        // Runs before the ninths, so a dominant rewritten as a diminished seventh no longer
        // qualifies for one.
        if (isAnyOf (style, { 2, 3, 4, 7, 8, 10 }))
            leadingToneDiminishedSevenths (chords);
        dominantNinths (chords, slots, notes, style);
        if (style == 17)
            jazzThirteenths (chords, slots, notes, beatLength);
        if (isAnyOf (style, { 0, 1, 2, 3, 5, 6, 9, 10, 11, 12, 13, 14 }))
            flatNinthEndingDominantPedal (chords, slots, notes);
    }
    picardyThird (chords, slots, notes, style, seed);
    // rfind with position 0 is a prefix test, so longer plan names starting this way match too.
    if (oneToOne && plan.name.rfind ("Tema y variaciones", 0) == 0 && !isMinorHeptatonic (scale))
        minorVariationOpening (chords, slots, plan, notes);
    if (oneToOne && (style == 2 || style == 3))
        chromaticMediantsAtReturns (chords, slots, plan, notes, seed);
    // Each split adds two chords, after which oneToOne no longer describes the lists. A pass that
    // pairs by index must therefore go above this one.
    if (oneToOne && isAnyOf (style, { 2, 3, 4, 7, 8 }))
        commonToneDiminishedSevenths (chords, slots, notes, beatTicks);
    // Splits above only lengthen the chord list, hence the test for at least as many chords as
    // slots. One hash bit leaves the extension to about half of the seeds.
    if (isAnyOf (style, { 2, 3, 4, 7, 8 }) && plan.endingKind != 2 && chords.size() >= 2 &&
        chords.size() >= slots.size() && ((hashMix32 (seed * 0x9E3779B1u + 9173u) >> 9) & 1u) == 0)
        plagalExtension (chords, slots, notes, beatTicks);
}
