/*
 * Turns a form plan into a time-ordered list of harmonic slots, one or two per bar, with chords
 * forced only where a phrase group closes or a special section opens. layoutHarmonicSlots gathers
 * the shared settings once, then lays out each section group by group: bars become slots, the
 * group's last slots receive a cadence, then a pedal, then recapitulation marks. Each of these
 * steps reads what the one before it wrote, so their order matters. A final pass over the finished
 * list rewrites cadenzas and jazz introductions. Slots that no step touches keep root -1.
 */
#include "harmony/HarmonicSlots.h"

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "form/Style.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>

namespace
{
// The last section j >= 1 that returns to the tonic and does not close the piece.
int32_t lastTonicReturn (const FormPlan& plan, int32_t style)
{
    // The size is cast to signed before subtracting, so an empty plan starts at -1 and skips the
    // loop. Section 0 is left out because nothing precedes it to return from.
    for (int32_t j = (int32_t) plan.sections.size() - 1; j >= 1; --j)
        if (isReturnSection (plan, j) && pc12 (plan.sections[(size_t) j].keyOffset) == 0 &&
            !isClosingSection (plan, j, style))
            return j;
    // No section has index -1, so the comparison in markRecapOpening then fails for the whole
    // piece.
    return -1;
}
} // namespace

// pc is compared as given with a reduced pitch class, so callers must pass a value from 0 to 11.
// With key 7 and scale offset 11, the sum 18 reduces to 6, and pc 6 is accepted.
bool inSlotScale (const HarmonicSlot& slot, int32_t pc)
{
    for (auto off : scaleIntervals (slot.scale))
        if (pc12 (slot.key + off) == pc)
            return true;
    return false;
}

// Splits a section into phrase lengths in bars, trying three sources in turn: the plan's own
// lengths, a shrinking pattern for closing sections, then groups of four. An index out of range or
// a section without bars gives an empty list, and the section then produces no slots.
std::vector<int32_t> sectionPhraseGroups (const FormPlan& plan, int32_t i, int32_t style)
{
    std::vector<int32_t> groups;
    if (i < 0 || i >= (int32_t) plan.sections.size())
        return groups;
    const auto& section = plan.sections[(size_t) i];
    const int32_t bars = section.bars;
    if (!section.phraseLengths.empty())
    {
        int64_t sum = 0;
        for (auto p : section.phraseLengths)
            if (p > 0)
                sum += p;
        // The plan's lengths count only if the positive ones fill the section exactly; otherwise
        // they are ignored and the rules below decide.
        if (sum == bars)
        {
            for (auto p : section.phraseLengths)
                if (p > 0)
                    groups.push_back (p);
            return groups;
        }
    }
    if (bars <= 0)
        return groups;
    if (isClosingSection (plan, i, style) && bars >= 3)
    {
        // Half of what remains is split off, rounded down, until two bars are left, and these
        // become two one-bar groups. Eight bars give 4, 2, 1, 1; seven give 3, 2, 1, 1.
        int32_t rest = bars;
        while (rest > 2)
        {
            groups.push_back (rest / 2);
            rest -= rest / 2;
        }
        for (; rest > 0; --rest)
            groups.push_back (1);
        return groups;
    }
    if (bars <= 5)
        return { bars };
    // A remainder of three bars stands as its own group, while one or two bars lengthen the last
    // group. So 11 bars give 4, 4, 3, but 10 give 4, 6 and 6 give a single group of 6.
    groups.assign ((size_t) (bars / 4), 4);
    const int32_t rem = bars % 4;
    if (rem == 3)
        groups.push_back (3);
    else if (rem > 0)
        groups.back() += rem;
    const int32_t k = phraseExpansionGroups (plan, i, style);
    if (k >= 0 && k + 1 < (int32_t) groups.size())
    {
        // 5 + 3 equals 4 + 4, so the sum of the groups still matches the section's bars when both
        // replaced groups were four long.
        groups[(size_t) k] = 5;
        groups[(size_t) k + 1] = 3;
    }
    return groups;
}

// Picks the cadence for group g of count in section i. The tests run from most to least specific
// and the first match wins: the section's last group looks at the next section, and inner groups
// go by closing role, position and hashed choices. The hashes make the result repeatable for the
// same plan.
CadenceKind groupCadenceKind (const FormPlan& plan, int32_t i, int32_t g, int32_t count, int32_t style,
                              double intensity)
{
    const auto sections = (int32_t) plan.sections.size();
    if (i < 0 || i >= sections)
        return cadenceNone;
    const auto& section = plan.sections[(size_t) i];
    const auto name = normalizedSectionName (section.name);
    const int32_t family = harmonicFamily (style);
    const auto seed = (uint32_t) plan.seed;
    if (g >= count - 1)
    {
        if (i == sections - 1)
            return plan.endingKind == 2 ? cadenceHalf : cadenceAuthentic;
        const auto& next = plan.sections[(size_t) i + 1];
        if (isDevelopmentName (normalizedSectionName (next.name)) && !isDevelopmentName (name))
            return cadenceAuthentic;
        // A change of key calls for a modulating cadence, except in the three listed styles, which
        // close in the old key and start the next section directly in the new one.
        if (pc12 (next.keyOffset) != pc12 (section.keyOffset))
            return isAnyOf (style, { 8, 15, 16 }) ? cadenceAuthentic : cadenceModulating;
        return isReturnSection (plan, i + 1) ? cadenceHalf : cadenceAuthentic;
    }
    if (isClosingSection (plan, i, style))
        return cadenceAuthentic;
    // This comes before the even/odd rule below, so the next-to-last group of the last long
    // section can turn deceptive at either parity, with a chance of about 35 in 100.
    if (i == lastLongNonClosingSection (plan, style) && g == count - 2 && plan.endingKind != 2 && family <= 1 &&
        style != 0 && style != 5 && name != "recapb" && name != "expob" &&
        (hashMix32 ((uint32_t) sections * 131u + seed * 0x85EBCA77u + 4099u) >> 7) % 100 < 35)
        return cadenceDeceptive;
    // Even groups ask and odd groups answer, so groups 0 and 2 stop on a half cadence and only odd
    // ones reach the choices below.
    if (g % 2 == 0)
        return cadenceHalf;
    // The plan's seed is not mixed in here, so choices drawn from o depend on section and group
    // position alone.
    const uint32_t o = hashMix32 ((uint32_t) i * 131u + (uint32_t) g * 17u + 7u);
    // The low bit of o selects 3 + 0 or 3 + 2, that is cadenceDeceptive or
    // cadenceAuthenticThirdInBass. This relies on the numeric values in the enum, so a
    // development's inner groups avoid a full close.
    if (isDevelopmentName (name))
        return (CadenceKind) (3 + 2 * (int32_t) (o & 1u));
    if ((name == "expob" || name == "recapb") && g == count - 2 && family <= 1)
        return ((hashMix32 (977u + seed * 0x9E3779B1u) >> 9) & 1u) ? cadenceAuthenticThirdInBass : cadenceDeceptive;
    if (style == 4 || style == 8 || family == 4)
    {
        // v steps through 0 to 0.999 and is cut into three bands. A plain section gets 15%
        // deceptive, 30% third in bass and 55% authentic; others get 45%, 40% and 15%. With o %
        // 1000 at 300, v is 0.3: third in bass if plain, deceptive if not.
        const double v = (double) (o % 1000) / 1000.0;
        const bool plain = sectionTreatment (plan, i) == 0 || isReturnSection (plan, i);
        const double u = plain ? 0.15 : 0.45;
        const double t = plain ? 0.3 : 0.4;
        if (v < u)
            return cadenceDeceptive;
        if (v < u + t)
            return cadenceAuthenticThirdInBass;
        return cadenceAuthentic;
    }
    return (intensity > 0.4 && o % 4 == 0) ? cadenceDeceptive : cadenceAuthentic;
}

namespace
{
// What every section of one layout shares.
struct SlotLayout
{
    // These are references, so the plan, bar map and intensity list must outlive the layout and
    // stay unchanged while it is used.
    const FormPlan& plan;
    const BarMap& barMap;
    const std::vector<double>& intensity;
    int32_t style, key, family;
    bool popular;
    uint32_t seed;
    bool fast;
    int32_t slotsPerBar;
    bool splitAllowed;
    int32_t pieceDen, lastLong, tonicReturn;

    double intensityAt (int32_t bar) const
    {
        // Bars beyond the intensity list count as medium, the same 0.5 that a fresh slot holds.
        return bar >= 0 && bar < (int32_t) intensity.size() ? intensity[(size_t) bar] : 0.5;
    }
};

// One section's key, mode and beat.
struct SectionFrame
{
    int32_t i;
    const Section& section;
    int32_t firstBar;
    int32_t secScale, sk;
    int32_t groupCount;
    bool closing;
    std::string name;
    int32_t beat;
    bool minorTonic, hasNext;
};

// One phrase group of a section: bars s .. s + n - 1, slots from groupBegin.
struct GroupFrame
{
    // s and n are counted from the section's first bar, so firstBar must be added to get a bar of
    // the piece. groupBegin is an index, not an iterator, because the slot list grows while the
    // group is laid out.
    int32_t g, n, s;
    bool lastGroupOfPiece;
    uint32_t groupSeed;
    size_t groupBegin;
};

// How many chords the bar holds: one, or two splitting it at the middle beat.
int32_t chordsInBar (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, int32_t b, int32_t beats)
{
    const int32_t a = f.firstBar + b;
    const int32_t s = gr.s, n = gr.n;
    const int32_t style = L.style;
    int32_t c = 1;
    // The last bar holds a single arrival chord. A one-bar group inside a closing section gets two
    // slots instead, so that an approach chord and the tonic both fit.
    if (b == s + n - 1)
        c = (n == 1 && f.closing && !gr.lastGroupOfPiece) ? 2 : 1;
    else
    {
        c = L.slotsPerBar;
        // Where splitting is allowed, the bar before the arrival gets two chords, which quickens
        // the harmony into the cadence.
        if (L.splitAllowed && b == s + n - 2 && n >= 2)
            c = 2;
        else if ((style == 2 || style == 3) && !L.fast && L.intensityAt (a) >= 0.7 &&
                 hashMix32 (17u + (uint32_t) a * 0x9E3779B1u) % 100 < 40)
            c = 2;
        else if (!L.splitAllowed && (isAnyOf (style, { 15, 16, 19, 20, 21 }) || style > 22) && b == s + n - 2 &&
                 n >= 4 && hashMix32 (gr.groupSeed) % 100 < 35)
            c = 2;
    }
    // A bar of a single beat has no middle beat to split at, whatever was chosen above.
    if (beats < 2)
        c = 1;
    return c;
}

// Appends the bar's one or two slots. A bar of zero length appends none, which is why
// layOutSection checks that a group has any slots before placing its cadence.
void layOutBar (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, int32_t b, HarmonicSlotList& slots)
{
    const int32_t a = f.firstBar + b;
    const int32_t barStart = barStartTick (L.barMap, a);
    const int32_t barLen = barLengthAt (L.barMap, a);
    const int32_t beats = std::max (1, barLen / f.beat);
    HarmonicSlot base;
    base.bar = a;
    base.section = f.i;
    base.group = gr.g;
    base.key = f.sk;
    base.scale = f.secScale;
    base.intensity = L.intensityAt (a);
    // Quiet sections of style 4 sit on a tonic pedal with one slot per bar, and every second bar
    // of the group repeats the chord before it. The group's last two bars are left to the normal
    // path so that the cadence can move.
    if (L.style == 4 && f.section.level <= 0 && b < gr.s + gr.n - 2)
    {
        auto slot = base;
        slot.start = barStart;
        slot.length = barLen;
        slot.pedal = f.sk;
        slot.holdPrevious = ((b - gr.s) % 2) == 1;
        if (slot.length > 0)
            slots.push_back (slot);
        return;
    }
    if (chordsInBar (L, f, gr, b, beats) == 1)
    {
        auto slot = base;
        slot.start = barStart;
        slot.length = barLen;
        if (slot.length > 0)
            slots.push_back (slot);
        return;
    }
    // An odd beat count gives the first half the extra beat: a 3/4 bar of 1440 ticks with a
    // 480-tick beat splits into 960 and 480. The second slot takes whatever is left of the bar, so
    // the two lengths add up to it exactly.
    const int32_t firstLen = ((beats + 1) / 2) * f.beat;
    auto first = base;
    first.start = barStart;
    first.length = firstLen;
    auto second = base;
    second.start = barStart + firstLen;
    second.length = barLen - firstLen;
    second.downbeat = false;
    if (first.length > 0)
        slots.push_back (first);
    if (second.length > 0)
    {
        if (first.length <= 0)
            second.downbeat = true;
        slots.push_back (second);
    }
}

// The chord that leads into the cadence's tonic, by family and mode.
void cadenceApproach (int32_t family, int32_t secScale, int32_t sk, int32_t& approach, bool& approachDominant)
{
    // Families 0 and 1 use the dominant in each mode. The others choose by scale number, and only
    // the default case is a true dominant. The root may pass 11 here, since forceSlotChord reduces
    // it: sk 9 with scale 1 gives 19, stored as 7.
    approach = sk + 7;
    approachDominant = true;
    if (family < 2)
        return;
    approachDominant = false;
    switch (secScale)
    {
    case 1:
        approach = sk + 10;
        break;
    case 5:
        approach = sk + 5;
        break;
    case 6:
        approach = sk + 10;
        break;
    case 7:
        approach = sk + 2;
        break;
    case 8:
        approach = sk + 1;
        break;
    default:
        approach = sk + 7;
        approachDominant = true;
        break;
    }
}

// Ends the group on the approach chord. If the whole piece ends this way in a major popular or
// family 3 style, and the last slot is a downbeat of two beats or more, that slot is split into a
// minor chord on the second degree and then the dominant.
void halfCadence (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, int32_t approach,
                  bool approachDominant, HarmonicSlotList& slots, size_t& li)
{
    auto& last = slots[li];
    const int32_t family = L.family, beat = f.beat;
    if (L.plan.endingKind == 2 && gr.lastGroupOfPiece && (L.popular || family == 3) && !f.minorTonic &&
        approachDominant && last.downbeat && last.length >= 2 * beat)
    {
        const int32_t half = ((last.length / beat + 1) / 2) * beat;
        // The tail is copied before the last slot is shortened, because its start and length
        // derive from the full slot. Four beats become 2 + 2, three become 2 + 1.
        auto tail = last;
        tail.start = last.start + half;
        tail.length = last.length - half;
        tail.downbeat = false;
        last.length = half;
        forceSlotChord (last, f.sk + 2, true, false, family == 3);
        forceSlotChord (tail, approach, false, true, family == 3);
        if (tail.length > 0)
        {
            // The insertion can move the list's storage, so the reference last must not be used
            // after it. li moves on to stay on the group's final slot, which the pedal step relies
            // on.
            slots.insert (slots.begin() + (std::ptrdiff_t) li + 1, tail);
            li += 1;
        }
    }
    else
        forceSlotChord (last, approach, false, approachDominant, false);
}

// Prepares the tonic with its dominant when the group has an earlier slot, then lands elsewhere.
// With sk 0 the landing is major on 8 in minor keys, and mostly minor on 9 in major keys.
void deceptiveCadence (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, bool hasP,
                       HarmonicSlotList& slots, size_t li)
{
    const int32_t sk = f.sk, family = L.family;
    if (hasP)
        forceSlotChord (slots[li - 1], sk + 7, false, true, !L.popular);
    auto& last = slots[li];
    if (f.minorTonic)
        forceSlotChord (last, sk + 8, false);
    else if (isAnyOf (L.style, { 2, 3, 4, 7, 8 }) && f.i == L.lastLong && gr.g == f.groupCount - 2 &&
             (hashMix32 (L.seed * 0x9E37u + (uint32_t) f.firstBar * 7u + 211u) >> 5) % 100 < 30)
        forceSlotChord (last, sk + 8, false);
    else if (!L.popular && family != 3)
        forceSlotChord (last, sk + 9, true);
    else
    {
        // One draw from 0 to 99 covers the popular and family 3 cases: below 30 gives the major
        // chord on sk + 8, and 30 to 44 gives a minor seventh on sk + 5 in family 3 only. The rest
        // fall to the minor chord on sk + 9.
        const uint32_t r = (hashMix32 ((uint32_t) f.firstBar * 13u + L.seed * 0x85EBCA77u + 431u) >> 7) % 100;
        if (r < 30)
            forceSlotChord (last, sk + 8, false);
        else if (r < 45 && family == 3)
            forceSlotChord (last, sk + 5, true, false, true);
        else
            forceSlotChord (last, sk + 9, true);
    }
}

// Reads the following section, so it may be called only when there is one. It changes just the
// group's last slot, normally to the dominant of the coming key.
void modulatingCadence (const SlotLayout& L, const SectionFrame& f, HarmonicSlot& last)
{
    const auto& next = L.plan.sections[(size_t) f.i + 1];
    const int32_t nk = pc12 ((int64_t) L.key + next.keyOffset);
    const int32_t distance = pc12 (nk - f.sk);
    // When the new key lies a major third above or below, these styles stay on the old major tonic
    // and let the next section shift directly.
    if (isAnyOf (L.style, { 2, 3, 4, 7, 8 }) && !f.minorTonic && (distance == 4 || distance == 8))
        forceSlotChord (last, f.sk, false);
    else
    {
        // Classical styles add the seventh only when leaving the dominant key for the home key:
        // with key 0, offset 7 then 0 gives a seventh chord on 7. Popular styles leave it out and
        // the remaining styles include it.
        bool seventh = true;
        if (L.popular)
            seventh = false;
        else if (isClassicalStyle (L.style))
            seventh = pc12 (f.section.keyOffset) == 7 && pc12 (next.keyOffset) == 0;
        forceSlotChord (last, nk + 7, false, true, seventh);
    }
}

// Forces the group's closing chords; li, the group's last slot, moves when
// a half cadence splits it.
CadenceKind placeGroupCadence (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr,
                               HarmonicSlotList& slots, size_t& li)
{
    // The slot before li may belong to the previous group; without this test a one-slot group
    // would overwrite that group's cadence.
    const bool hasP = li > gr.groupBegin;
    const auto kind = groupCadenceKind (L.plan, f.i, gr.g, f.groupCount, L.style, slots[li].intensity);
    int32_t approach = 0;
    bool approachDominant = true;
    cadenceApproach (L.family, f.secScale, f.sk, approach, approachDominant);
    if (kind == cadenceAuthentic || kind == cadenceAuthenticThirdInBass)
    {
        if (hasP)
            forceSlotChord (slots[li - 1], approach, false, approachDominant, approachDominant && !L.popular);
        forceSlotChord (slots[li], f.sk, f.minorTonic);
        if (kind == cadenceAuthenticThirdInBass)
            slots[li].thirdInBass = true;
    }
    else if (kind == cadenceHalf)
        halfCadence (L, f, gr, approach, approachDominant, slots, li);
    else if (kind == cadenceDeceptive)
        deceptiveCadence (L, f, gr, hasP, slots, li);
    else if (kind == cadenceModulating && f.hasNext)
        modulatingCadence (L, f, slots[li]);
    return kind;
}

// Chooses at most one pedal note for the group and writes it to a run of slots. It needs the
// cadence kind and the final li, so it must follow placeGroupCadence.
void placeGroupPedal (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, CadenceKind kind,
                      HarmonicSlotList& slots, size_t li)
{
    const auto& last = slots[li];
    const int32_t i = f.i, g = gr.g, sk = f.sk;
    const bool lastGroupOfSection = g == f.groupCount - 1;
    const bool twoSlots = li > gr.groupBegin;
    int32_t pc = -1;
    size_t pedalFrom = gr.groupBegin;
    // A half cadence before a return holds the dominant through the whole group, building up to
    // the re-entry. The other cases are the piece's opening on a tonic pedal and the preparation
    // of a new key.
    if (kind == cadenceHalf && lastGroupOfSection && f.hasNext && isReturnSection (L.plan, i + 1) && gr.n >= 2)
        pc = pc12 (sk + 7);
    else if (i == 0 && g == 0 && f.groupCount > 1 && isAnyOf (L.style, { 4, 7, 8 }))
        pc = sk;
    else if (kind == cadenceModulating && lastGroupOfSection && f.hasNext &&
             isAnyOf (L.style, { 1, 2, 3, 6, 9, 10, 11, 12, 13, 14 }) &&
             (startsWithAnyOf (f.name, { "transicion", "transition" }) || isReturnSection (L.plan, i + 1)) && twoSlots)
    {
        // This is the dominant of the next section's key, the root that modulatingCadence normally
        // forces. It is held only from the first slot within the group's last two bars.
        pc = pc12 ((int64_t) L.key + 7 + L.plan.sections[(size_t) i + 1].keyOffset);
        pedalFrom = li;
        for (size_t k = gr.groupBegin; k <= li; ++k)
            if (slots[k].bar >= last.bar - 1)
            {
                pedalFrom = k;
                break;
            }
    }
    if (pc < 0)
        return;
    size_t pedalTo = li;
    // A tonic pedal is dropped under a closing chord that would clash with it. If the group ends
    // on sk + 7, the pedal stops one slot earlier; roots 0, 5, 8 and 9 above the tonic keep it.
    if (pc == sk && twoSlots && last.root >= 0 && !isAnyOf (pc12 (last.root - sk), { 0, 5, 8, 9 }))
        pedalTo = li - 1;
    for (size_t k = pedalFrom; k <= pedalTo; ++k)
    {
        slots[k].pedal = pc;
        // The flag marks only the home dominant held under a half cadence, not a pedal that
        // prepares a new key.
        slots[k].dominantPedal = pc == pc12 (sk + 7) && kind == cadenceHalf;
    }
}

// Opening of a recapitulation on the subdominant side.
void markRecapOpening (const SlotLayout& L, const SectionFrame& f, const GroupFrame& gr, HarmonicSlotList& slots)
{
    // Only the section's second group is considered, so the first can restate the opening
    // unchanged.
    if (gr.g != 1 || L.family > 1)
        return;
    const auto& name = f.name;
    const bool named = name == "recapa" || name == "reexposicion" || name == "recap";
    const bool chance = f.i == L.tonicReturn && L.style != 0 && L.style != 5 &&
                        (hashMix32 (6007u + L.seed * 0x9E3779B1u) >> 6) % 10 < 4;
    // The mark covers the first half of the group, at least one bar: two bars of a four-bar group.
    // Slots with a pedal are skipped, so pedals must be placed first.
    if (named || chance)
        for (size_t k = gr.groupBegin; k < slots.size(); ++k)
            if (slots[k].bar < f.firstBar + gr.s + std::max (1, gr.n / 2) && slots[k].pedal == -1)
                slots[k].recapOpening = true;
}

// Appends all slots of one section, starting at bar firstBar of the piece. The beat is the
// section's own if its denominator is 2, 4 or 8, else the piece's: 480 ticks per quarter over 8
// gives 240.
void layOutSection (const SlotLayout& L, int32_t i, int32_t firstBar, int32_t q, int32_t scale, HarmonicSlotList& slots)
{
    const auto& plan = L.plan;
    const auto& section = plan.sections[(size_t) i];
    const auto groups = sectionPhraseGroups (plan, i, L.style);
    const int32_t d =
        (section.meterDen == 2 || section.meterDen == 4 || section.meterDen == 8) ? section.meterDen : L.pieceDen;
    const int32_t secScale = sectionMode (plan, i, scale);
    const SectionFrame f{ i,
                          section,
                          firstBar,
                          secScale,
                          pc12 ((int64_t) L.key + section.keyOffset),
                          (int32_t) groups.size(),
                          isClosingSection (plan, i, L.style),
                          normalizedSectionName (section.name),
                          std::max (1, 4 * q / d),
                          isMinorHeptatonic (secScale),
                          i + 1 < (int32_t) plan.sections.size() };

    int32_t s = 0;
    for (int32_t g = 0; g < f.groupCount; ++g)
    {
        const int32_t n = groups[(size_t) g];
        if (n <= 0)
            continue;
        const GroupFrame gr{ g,
                             n,
                             s,
                             g == f.groupCount - 1 && i == (int32_t) plan.sections.size() - 1,
                             (uint32_t) L.key * 97u + 101u + (uint32_t) L.style * 13u +
                                 (uint32_t) (firstBar + s) * 0x85EBCA77u,
                             slots.size() };
        for (int32_t b = s; b < s + n; ++b)
            layOutBar (L, f, gr, b, slots);

        // li is passed by reference through the cadence step, which may split the last slot, so
        // the pedal step sees the new end of the group.
        if (slots.size() > gr.groupBegin)
        {
            size_t li = slots.size() - 1;
            const auto kind = placeGroupCadence (L, f, gr, slots, li);
            placeGroupPedal (L, f, gr, kind, slots, li);
            markRecapOpening (L, f, gr, slots);
        }
        s += n;
    }
}

// Cadenzas open on the tonic six-four; jazz introductions turn ii-V.
void openCadenzasAndJazzIntros (const FormPlan& plan, int32_t style, const std::vector<int32_t>& sectionFirstBar,
                                HarmonicSlotList& slots)
{
    for (int32_t i = 0; i < (int32_t) plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[(size_t) i];
        const bool cadenza = normalizedSectionName (section.name).rfind ("cadenz", 0) == 0;
        const bool jazzIntro = style == 17 && isIntroSection (section);
        if (!cadenza && !jazzIntro)
            continue;
        bool first = true;
        for (auto& slot : slots)
        {
            if (slot.section != i)
                continue;
            const int32_t sk = slot.key;
            if (cadenza && first)
            {
                // The chord follows the mode: a third degree three semitones above the tonic makes
                // it minor. The fifth goes in both bass and pedal, so sk 0 gives a tonic chord
                // over 7.
                const auto iv = scaleIntervals (slot.scale);
                forceSlotChord (slot, sk, iv.size() > 2 && iv[2] == 3);
                slot.bass = pc12 (sk + 7);
                slot.pedal = pc12 (sk + 7);
            }
            first = false;
            if (jazzIntro)
            {
                // Counted from the section's start, even bars take the second degree, or the tonic
                // in minor, and odd bars the dominant. The last bar is dominant at either parity,
                // so three bars run ii, V, V.
                const int32_t k = slot.bar - sectionFirstBar[(size_t) i];
                if (k % 2 == 1 || k == section.bars - 1)
                    forceSlotChord (slot, sk + 7, false, true, true);
                else if (isMinorHeptatonic (slot.scale))
                    forceSlotChord (slot, sk, true, false, true);
                else
                    forceSlotChord (slot, sk + 2, true, false, true);
                // A pedal from the earlier steps would hold one note against the changing chords.
                slot.pedal = -1;
            }
        }
    }
}
} // namespace

// Builds the slots for the whole piece in playing order. An empty plan gives an empty list.
HarmonicSlotList layoutHarmonicSlots (const FormPlan& plan, const BarMap& barMap, int32_t style, int32_t key,
                                      int32_t scale, int32_t ppq, int32_t meterDen,
                                      const std::vector<double>& intensity, double bpm)
{
    HarmonicSlotList slots;
    const auto sectionCount = (int32_t) plan.sections.size();
    if (sectionCount == 0)
        return slots;
    const int32_t q = std::max (1, ppq);
    const int32_t family = harmonicFamily (style);

    // Only the first bar is measured. With 480 ticks per quarter, a 1920-tick bar lasts 2.0
    // seconds at 120 bpm and 1.2 at 200, which counts as fast and turns off most bar splitting.
    // Without a tempo or bar lengths, 99 keeps the piece out of the fast case.
    const double secondsPerBar =
        (bpm > 0.0 && !barMap.barLengths.empty()) ? (double) barLengthAt (barMap, 0) / q * 60.0 / bpm : 99.0;
    const bool fast = secondsPerBar < 1.3;
    const bool twoPerBarStyle = style == 0 || style == 1 || style == 6;
    // The values are matched to SlotLayout's fields by position, so both orders must change
    // together.
    const SlotLayout layout{ plan,
                             barMap,
                             intensity,
                             style,
                             key,
                             family,
                             isPopularStyle (style),
                             (uint32_t) plan.seed,
                             fast,
                             (twoPerBarStyle && !fast) ? 2 : 1,
                             !twoPerBarStyle && family != 4 && style != 7 && !fast,
                             (meterDen == 2 || meterDen == 8) ? meterDen : 4,
                             lastLongNonClosingSection (plan, style),
                             lastTonicReturn (plan, style) };

    std::vector<int32_t> sectionFirstBar ((size_t) sectionCount, 0);
    int32_t firstBar = 0;
    for (int32_t i = 0; i < sectionCount; ++i)
    {
        sectionFirstBar[(size_t) i] = firstBar;
        layOutSection (layout, i, firstBar, q, scale, slots);
        // A negative bar count adds nothing, so later sections cannot slide back over earlier
        // bars.
        firstBar += std::max (0, plan.sections[(size_t) i].bars);
    }

    // Runs last because it replaces cadence chords and pedals already placed in those sections.
    openCadenzasAndJazzIntros (plan, style, sectionFirstBar, slots);
    return slots;
}
