/*
 * Gathers independent clean-up steps that keep no state between calls. Some rework whole parts in
 * place: velocities after long rests and in the last bar, notes outside a chosen range, and
 * awkward steps between chords. Others fill in controller ramps, copy phrases into a range or
 * repeat a pattern over four bars. Most sort their notes first, because they judge each note by
 * what came before it.
 */
#include "orchestration/passes/PartCleanup.h"

#include "model/Rounding.h"

#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleFamily.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "orchestration/score/ControllerTidy.h"
#include "orchestration/writer/NoteGroupPlacement.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// Spreads the section levels over the bars. Bars beyond the plan take the last section's level, so
// the plan must not be empty; the caller checks that. Four bars at 0 and four at 2 over ten bars
// give four zeros and six twos.
std::vector<int32_t> barLevels (const FormPlan& plan, int32_t barCount)
{
    std::vector<int32_t> levels;
    for (const auto& s : plan.sections)
        for (int32_t b = 0; b < s.bars && (int32_t) levels.size() < barCount; ++b)
            levels.push_back (s.level);
    while ((int32_t) levels.size() < barCount)
        levels.push_back (plan.sections.back().level);
    return levels;
}

} // namespace

void applySectionDynamics (std::vector<NoteList>& parts, const FormPlan& plan, const BarMap& barMap)
{
    const auto barCount = (int32_t) barMap.barStarts.size();
    if (barCount < 2 || plan.sections.empty())
        return;
    const auto levels = barLevels (plan, barCount);
    const int32_t lastBar = barCount - 1;
    const int32_t lastBarStart = barStartTick (barMap, lastBar);
    for (int32_t p : { 4, 44, 5, 6, 7 })
    {
        if (p >= (int32_t) parts.size())
            continue;
        auto& notes = parts[(size_t) p];
        sortByStart (notes);
        int64_t latestEnd = -1;
        int64_t windowEnd = -1;
        for (auto& n : notes)
        {
            const int32_t bar = barIndexAtTick (barMap, n.start);
            // Counts the full bars between the last sound and this note. An end in bar 3 and an
            // entry in bar 8 leave four. Before the first note, all bars since the beginning
            // count.
            const int32_t emptyBars = latestEnd < 0 ? bar : bar - barIndexAtTick (barMap, (int32_t) latestEnd) - 1;
            if (emptyBars >= 4)
                windowEnd = barStartTick (barMap, bar + 2);
            // A re-entry after a long rest is adjusted in its own bar and the next: capped at 52
            // in softer sections, raised to at least 100 in loud ones. The last bar is left to the
            // loop below.
            if (n.start < windowEnd && bar != lastBar)
                n.velocity = levels[(size_t) bar] < 2 ? std::min (n.velocity, 52) : std::max (n.velocity, 100);
            // The maximum matters because an earlier long note may outlast later short ones.
            latestEnd = std::max (latestEnd, (int64_t) n.start + n.length);
        }
    }
    const bool loudEnd = plan.sections.back().level >= 2;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        if (p == 16)
            continue;
        for (auto& n : parts[p])
            if (n.start == lastBarStart)
                n.velocity = loudEnd ? std::max (n.velocity, 96) : std::min (n.velocity, 55);
    }
}

// Returns how many notes were moved or dropped. Notes already in range are neither changed nor
// counted.
int32_t foldPartsIntoRange (std::vector<NoteList>& parts, const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
    int32_t changed = 0;
    for (size_t p = 0; p < parts.size() && p < ranges.size(); ++p)
    {
        if (isPercussionPart ((int) p))
            continue;
        const auto setting = ranges[p];
        // Two negative bounds mean that no range was set for this part.
        if (setting.first < 0 && setting.second < 0)
            continue;
        auto [low, high] = partNoteRange ((int32_t) p, setting);
        if (low > high)
            std::swap (low, high);
        NoteList kept;
        kept.reserve (parts[p].size());
        for (auto n : parts[p])
        {
            const int32_t original = n.pitch;
            // Rounds up to whole octaves, keeping the pitch class: with low 55, pitch 40 needs two
            // and becomes 64.
            if (n.pitch < low)
                n.pitch += ((low - n.pitch + 11) / 12) * 12;
            if (n.pitch > high)
                n.pitch -= ((n.pitch - high + 11) / 12) * 12;
            // Happens when the range is too narrow to hold the pitch class. With 60 to 65, pitch
            // 56 goes up to 68, back down to 56, and is dropped.
            if (n.pitch < low)
            {
                ++changed;
                continue;
            }
            if (n.pitch != original)
                ++changed;
            kept.push_back (n);
        }
        parts[p].swap (kept);
    }
    return changed;
}

// Looks for neighbouring notes that step three semitones between the lowered sixth and the raised
// seventh of the section's key (A flat and B in C) as the chord changes. The second note then
// moves to a chord tone close to the first.
void repairAugmentedSeconds (std::vector<NoteList>& parts, const ChordList& chords, const FormPlan& plan,
                             const BarMap& barMap, int32_t tonic, int32_t style)
{
    if (!(style == 0 || style == 5 || isClassicalStyle (style)) || chords.empty() || barMap.barStarts.empty())
        return;
    std::set<std::pair<int32_t, int32_t>> guide;
    if (parts.size() > 16)
        for (const auto& n : parts[16])
            guide.insert ({ n.start, pc12 (n.pitch) });
    std::vector<int32_t> barSection;
    for (int32_t s = 0; s < (int32_t) plan.sections.size(); ++s)
        for (int32_t b = 0; b < plan.sections[(size_t) s].bars; ++b)
            barSection.push_back (s);
    // The chord in force: the last one starting at or before the tick.
    const auto chordAt = [&] (int32_t tick) -> int32_t
    {
        auto it = std::upper_bound (chords.begin(), chords.end(), tick,
                                    [] (int32_t t, const Chord& c) { return t < c.start; });
        // Gives -1 before the first chord. The search needs the chords in start order.
        return (int32_t) (it - chords.begin()) - 1;
    };
    for (size_t p = 0; p < parts.size(); ++p)
    {
        if (p == 8 || p == 16 || isPercussionPart ((int) p))
            continue;
        auto& notes = parts[p];
        sortByStart (notes);
        int32_t low = 0, high = 127;
        if (const auto* info = partInfo ((int) p))
        {
            low = info->lowNote;
            high = info->highNote;
        }
        for (size_t k = 1; k < notes.size(); ++k)
        {
            const auto& a = notes[k - 1];
            auto& b = notes[k];
            if (a.start == b.start || std::abs (a.pitch - b.pitch) != 3)
                continue;
            const int32_t bar = barIndexAtTick (barMap, b.start);
            const int32_t section =
                barSection.empty() ? 0 : barSection[(size_t) std::clamp (bar, 0, (int32_t) barSection.size() - 1)];
            const int32_t offset =
                section < (int32_t) plan.sections.size() ? plan.sections[(size_t) section].keyOffset : 0;
            const int32_t key = pc12 ((int64_t) tonic + offset);
            const int32_t pa = pc12 (a.pitch), pb = pc12 (b.pitch);
            const int32_t six = pc12 (key + 8), seven = pc12 (key + 11);
            if (!((pa == six && pb == seven) || (pa == seven && pb == six)))
                continue;
            // When both notes double the melody they stay, as changing one would break the
            // doubling.
            if (guide.count ({ a.start, pa }) && guide.count ({ b.start, pb }))
                continue;
            const int32_t cb = chordAt (b.start);
            // Within a single chord the step is left alone.
            if (cb < 0 || cb == chordAt (a.start))
                continue;
            const auto& chord = chords[(size_t) cb];
            const auto isChordTone = [&] (int32_t pitch)
            {
                const int32_t q = pc12 (pitch);
                return q == pc12 (chord.root) || q == chordThirdPitchClass (chord) ||
                       q == pc12 (chord.root + chord.fifthInterval) ||
                       (chord.seventh && q == chordSeventhPitchClass (chord));
            };
            // Holding the first pitch is tried first, then the nearest steps, down before up. From
            // 68 to 71 over a G major chord, 68 is no chord tone but 67 is, so 71 becomes 67.
            for (int32_t d : { 0, -1, 1, -2, 2 })
            {
                const int32_t candidate = a.pitch + d;
                if (!isChordTone (candidate) || candidate < low || candidate > high)
                    continue;
                // If another note on this onset already has the pitch, b keeps its own; the search
                // does not go on to further candidates.
                const bool taken = std::any_of (notes.begin(), notes.end(),
                                                [&] (const Note& o)
                                                { return &o != &b && o.start == b.start && o.pitch == candidate; });
                if (!taken)
                    b.pitch = candidate;
                break;
            }
        }
    }
}

void smoothControllerRamps (ControllerList& events, int32_t ppq)
{
    // The loop compares only neighbouring events, so it needs those of one controller and part
    // side by side in tick order.
    tidyControllerEvents (events, false);
    const int32_t q = std::max (1, ppq);
    const int32_t step = std::max (1, ppq / 240);
    ControllerList out;
    out.reserve (events.size() * 2); // ramps often double a performance curve
    for (size_t k = 0; k < events.size(); ++k)
    {
        const auto& e = events[k];
        out.push_back (e);
        if (k + 1 >= events.size())
            continue;
        const auto& next = events[k + 1];
        if (next.controller != e.controller || next.part != e.part)
            continue;
        const int64_t delta = (int64_t) next.value - e.value;
        const int64_t gap = (int64_t) next.tick - e.tick;
        // Small changes need no filling, and events more than eight quarters apart are treated as
        // separate settings, not as a ramp.
        if (std::llabs (delta) <= 2 || !(step < gap && gap <= 8 * (int64_t) q))
            continue;
        // Limits the points by time and by about two units of value each. From 0 to 10 over 480
        // ticks at 480 per quarter, n is 5, which adds 2, 4, 6 and 8 at 96, 192, 288 and 384.
        const int64_t n = std::min<int64_t> (gap / step, (std::llabs (delta) + 1) / 2);
        for (int64_t j = 1; j < n; ++j)
        {
            const int64_t tick = e.tick + roundHalfAway ((double) (j * gap) / (double) n);
            const int32_t value =
                (int32_t) std::clamp<int64_t> (e.value + roundHalfAway ((double) (j * delta) / (double) n), 0, 127);
            const auto& prev = out.back();
            // Rounding can put a point on a neighbour's tick or repeat a value; such points add
            // nothing.
            if (tick <= prev.tick || tick >= next.tick || value == prev.value)
                continue;
            auto inserted = e;
            inserted.tick = (int32_t) tick;
            inserted.value = value;
            out.push_back (inserted);
        }
    }
    events.swap (out);
    tidyControllerEvents (events, true);
}

NoteList copyPhrasesIntoRange (const NoteList& source, int32_t from, int32_t to, int32_t base, int32_t low,
                               int32_t high, bool drop, const BarMap& barMap, int32_t minimumRest)
{
    NoteList taken;
    for (const auto& n : source)
        if (n.start >= from && n.start < to)
            taken.push_back (n);
    sortByStart (taken);
    NoteList out, phrase;
    int64_t latestEnd = 0;
    int32_t phraseBar = 0;
    for (const auto& n : taken)
    {
        const int32_t bar = barIndexAtTick (barMap, n.start);
        // A phrase ends at a long enough rest, or at the first note four or more bars after its
        // opening bar. The check below relies on phrase being empty after it was placed.
        if (!phrase.empty() && (n.start - latestEnd >= minimumRest || bar - phraseBar >= 4))
            placeNoteGroupInRange (phrase, base, low, high, drop, out);
        if (phrase.empty())
            phraseBar = bar;
        phrase.push_back (n);
        latestEnd = std::max (latestEnd, (int64_t) n.start + n.length);
    }
    if (!phrase.empty())
        placeNoteGroupInRange (phrase, base, low, high, drop, out);
    return out;
}

Melody tilePatternToFourBars (const Melody& pattern)
{
    Melody out = pattern;
    out.notes.clear();
    const int64_t ppq = std::max (1, pattern.ppq);
    const int64_t num = pattern.timeNum > 0 ? pattern.timeNum : 4;
    const int64_t den = pattern.timeDen > 0 ? pattern.timeDen : 4;
    // Bar length in ticks: at 480 per quarter, 3/4 and 6/8 both give 1440. The lower limit of one
    // tick keeps the loop below advancing.
    const int64_t barLength = std::max<int64_t> (1, ppq * num * 4 / den);
    const int64_t period = std::max (1, pattern.bars) * barLength;
    const int64_t end = 4 * barLength;
    for (int64_t offset = 0; offset < end; offset += period)
        for (const auto& n : pattern.notes)
        {
            // Notes outside the pattern's own bars would overlap the next repeat. A three-bar
            // pattern sounds once in full, then its first bar fills the fourth.
            if (n.start < 0 || n.start >= period)
                continue;
            const int64_t start = offset + n.start;
            if (start >= end)
                continue;
            Note copy = n;
            copy.start = (int32_t) start;
            copy.length = (int32_t) std::min<int64_t> (n.length, end - start);
            out.notes.push_back (copy);
        }
    sortByStart (out.notes);
    out.bars = 4;
    return out;
}
