/*
 * Pulls the notes of a guide line towards the chords planned under it. alignMelodyToHarmony lays
 * out the harmonic slots, plans applied dominants against the line before any note moves and hands
 * both to alignLineToSlots. There the first note of a slot moves by 2 semitones at most, while the
 * note held at a phrase end goes to a chord tone and fills the slot. The line must be sorted by
 * start and the slots in time order, because neighbours are compared by index.
 */
#include "orchestration/development/MelodyAlignment.h"

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "form/SectionRoles.h"
#include "harmony/HarmonicSlots.h"
#include "harmony/StyleFamily.h"
#include "orchestration/development/PhraseTreatments.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{
int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

std::vector<int32_t> slotChordTones (const HarmonicSlot& s)
{
    std::vector<int32_t> tones = { pitchClassOf (s.root), pitchClassOf (s.root + (s.minor ? 3 : 4)),
                                   pitchClassOf (s.root + 7) };
    if (s.seventh)
        tones.push_back (pitchClassOf (s.root + ((s.minor || s.dominant) ? 10 : 11)));
    return tones;
}

// The pitch within a tritone whose class is in the set, the lower on a tie;
// the pitch itself when none. A bonus makes candidates of one class closer.
int32_t nearestOfClasses (int32_t pitch, const std::vector<int32_t>& classes, int32_t favoured = -1, int32_t bonus = 0,
                          int32_t bonusReach = 0)
{
    int32_t best = pitch, bestCost = INT32_MAX;
    for (int32_t p = pitch - 6; p <= pitch + 6; ++p)
    {
        const int32_t pc = pitchClassOf (p);
        if (std::find (classes.begin(), classes.end(), pc) == classes.end())
            continue;
        int32_t cost = std::abs (p - pitch);
        // With the tonic favoured by 3 within a reach of 4, as at phrase ends, A over C major goes
        // up to C (3 - 3 = 0) rather than down to G (2). A G stays, as the C above is 5 away.
        if (pc == favoured && cost <= bonusReach)
            cost -= bonus;
        if (cost < bestCost)
        {
            best = p;
            bestCost = cost;
        }
    }
    return best;
}

bool isMinorType (int32_t t)
{
    return t == 1 || t == 2 || t == 4 || t == 8 || t == 9 || t == 10;
}

bool samePhrase (const HarmonicSlot& a, const HarmonicSlot& b)
{
    return a.section == b.section && a.group == b.group;
}

bool inside (const Note& n, const HarmonicSlot& s)
{
    return n.start >= s.start && (int64_t) n.start < (int64_t) s.start + s.length;
}

int firstNoteIn (const NoteList& line, const HarmonicSlot& s)
{
    for (size_t i = 0; i < line.size(); ++i)
        if (inside (line[i], s))
            return (int) i;
    return -1;
}

void cadentialSixFours (NoteList& line, const HarmonicSlotList& slots)
{
    // Looks for a phrase ending in a downbeat slot without a root, a dominant in the same bar, and
    // the tonic. Only the melody note in the rootless slot is changed.
    for (size_t i = 2; i < slots.size(); ++i)
    {
        const auto& six = slots[i - 2];
        const auto& five = slots[i - 1];
        const auto& one = slots[i];
        const bool lastOfPhrase = i + 1 == slots.size() || !samePhrase (slots[i + 1], one);
        if (!lastOfPhrase || !samePhrase (six, one))
            continue;
        if (one.root < 0 || pitchClassOf (one.root) != pitchClassOf (one.key) || one.dominant || one.thirdInBass)
            continue;
        if (!five.dominant || five.root < 0 || pitchClassOf (five.root - five.key) != 7 || five.bass >= 0)
            continue;
        if (six.root >= 0 || six.bass >= 0 || !six.downbeat || six.bar != five.bar)
            continue;
        const int32_t k = pitchClassOf (six.key);
        // A Dorian tune has the minor third too; the major one is foreign to it.
        const auto steps = scaleIntervals (six.scale);
        const bool minor = isMinorType (six.scale) || std::find (steps.begin(), steps.end(), 3) != steps.end();
        const int note = firstNoteIn (line, six);
        if (note < 0)
            continue;
        // In minor, any note 1, 5 or 8 semitones above the tonic leaves the slot untouched.
        if (minor)
        {
            bool leaning = false;
            for (const auto& n : line)
                if (inside (n, six))
                {
                    const int32_t d = pitchClassOf (n.pitch - k);
                    leaning = leaning || d == 1 || d == 5 || d == 8;
                }
            if (leaning)
                continue;
        }
        auto& n = line[(size_t) note];
        // Third or fifth of the key first, the tonic if neither is within 2 semitones. In C major
        // F goes to E, and B, 4 away from G, goes to C.
        int32_t target = nearestOfClasses (n.pitch, { pitchClassOf (k + (minor ? 3 : 4)), pitchClassOf (k + 7) });
        if (std::abs (target - n.pitch) > 2)
            target = nearestOfClasses (n.pitch, { k });
        if (std::abs (target - n.pitch) <= 2)
            n.pitch = target;
    }
}
} // namespace

void alignMelodyToHarmony (NoteList& line, const FormPlan& plan, const BarMap& barMap, int32_t key,
                           const Melody& melody, int32_t style)
{
    if (line.empty() || plan.sections.empty())
        return;
    // One section without a seven-note scale leaves the whole line as it is, so this is tested
    // before anything moves.
    for (int32_t i = 0; i < (int32_t) plan.sections.size(); ++i)
        if (scaleIntervals (sectionMode (plan, i, melody.scale)).size() != 7)
            return;

    const int32_t division = std::max (1, melody.ppq);
    const auto intensity = formIntensityCurve (plan, style);
    auto slots =
        layoutHarmonicSlots (plan, barMap, style, key, melody.scale, division, melody.timeDen, intensity, melody.bpm);
    planAppliedDominants (slots, line, barMap, style, division, melody.timeDen);
    alignLineToSlots (line, slots, isClassicalStyle (style));
}

void alignLineToSlots (NoteList& line, const HarmonicSlotList& slots, bool classical)
{
    if (classical)
        cadentialSixFours (line, slots);

    // A tune's note may move to a chord tone of its key, never to one
    // foreign to it (a raised leading tone in a tune that has none).
    const auto ownTones = [] (const HarmonicSlot& slot)
    {
        // In A natural minor the dominant seventh on E loses G sharp and keeps E, B and D. A G
        // opening the slot then stays, since E is 3 semitones away and B 4, past the limit of 2.
        std::array<bool, 12> allowed{};
        for (const auto step : scaleIntervals (slot.scale))
            allowed[(size_t) pitchClassOf (slot.key + step)] = true;
        std::vector<int32_t> tones;
        for (const auto pc : slotChordTones (slot))
            if (allowed[(size_t) pc])
                tones.push_back (pc);
        return tones;
    };

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        if (slot.root < 0)
            continue;
        const auto tones = ownTones (slot);
        if (tones.empty())
            continue;
        const bool last = i + 1 == slots.size();
        const bool endsPhrase = last || !samePhrase (slots[i + 1], slot);
        const bool endsSection = last || slots[i + 1].section != slot.section;
        const int32_t keyClass = pitchClassOf (slot.key);
        const bool arrival = pitchClassOf (slot.root) == keyClass && !slot.dominant;
        const int64_t slotEnd = (int64_t) slot.start + slot.length;

        const int first = firstNoteIn (line, slot);
        if (first >= 0)
        {
            auto& n = line[(size_t) first];
            const int32_t target = nearestOfClasses (n.pitch, tones);
            if (std::abs (target - n.pitch) <= 2)
                n.pitch = target;
        }
        if (!endsPhrase)
            continue;

        // Goes by sounding rather than starting, so a note held over from an earlier slot counts;
        // in a sorted line the last match is the latest start.
        int held = -1;
        for (size_t k = 0; k < line.size(); ++k)
            if (line[k].start < slotEnd && endOf (line[k]) > slot.start)
                held = (int) k;
        if (held < 0)
            continue;
        if (line[(size_t) held].start < slot.start)
        {
            // The part before the slot keeps its pitch; the rest is held.
            Note rest = line[(size_t) held];
            // A note from 0 to 960 over a slot at 480 becomes 0 to 480 and 480 to 960. rest needs
            // its length before the old note is shortened, and n below is taken after the
            // insertion, which can move the line's storage.
            rest.start = slot.start;
            rest.length = (int32_t) (endOf (line[(size_t) held]) - slot.start);
            line[(size_t) held].length = slot.start - line[(size_t) held].start;
            line.insert (line.begin() + held + 1, rest);
            ++held;
        }
        auto& n = line[(size_t) held];
        // A classical section close on the tonic chord takes the key note even a tritone away;
        // other arrivals only lean towards it.
        if (arrival && endsSection && classical)
            n.pitch = nearestOfClasses (n.pitch, { keyClass });
        else
            n.pitch = arrival ? nearestOfClasses (n.pitch, tones, keyClass, 3, 4) : nearestOfClasses (n.pitch, tones);
        // Stretches but does not trim. held is the last note to start before slotEnd, so the
        // longer note covers no later start.
        if (endOf (n) < slotEnd)
            n.length = (int32_t) (slotEnd - n.start);
    }
}
