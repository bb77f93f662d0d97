// The orchestra hushed where the form asks for it: under a deceptive
// cadence, in quiet bars the cellos carry, and on a short final chord.

#include "harmony/HarmonicHelpers.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{
constexpr int cellos = 14, doubleBasses = 15;

// Takes the drop off the velocity without going below the floor; a note
// already softer keeps its velocity.
int softened (int velocity, int drop, int floor)
{
    // With drop 24 and floor 24, velocity 90 becomes 66, 30 stops at 24, and 20 stays 20.
    return std::max (std::min (velocity, floor), velocity - drop);
}

bool ringsOnAfterFinalChord (int part)
{
    return part == 30 || part == 32 || part == 33 || part == 35;
}
} // namespace

// Looks in one section of the plan for a major chord seven semitones above the key followed by a
// planned major chord eight semitones above it, in C a G major chord moving to A flat major. Under
// that second chord parts 5 to 8 and 24 to 35 are cleared and the other pitched parts softened.
void hushDeceptiveCadences (RefinementState& r)
{
    const int32_t s = lastLongNonClosingSection (r.w.plan, r.w.style);
    const ChordList& chords = r.w.chords;
    if (s < 0 || (size_t) s >= r.w.plan.sections.size() || chords.size() < 2)
        return;
    int64_t firstBar = 0;
    // Negative bar counts are taken as zero, so they cannot pull the section's start backwards.
    for (int32_t i = 0; i < s; ++i)
        firstBar += std::max (0, r.w.plan.sections[(size_t) i].bars);
    const Section& section = r.w.plan.sections[(size_t) s];
    const int64_t barCount = (int64_t) r.w.barMap.barStarts.size();
    const int32_t from =
        barStartTick (r.w.barMap, (int32_t) std::clamp<int64_t> (firstBar, 0, std::max<int64_t> (0, barCount - 1)));
    const int32_t to = barStartTick (r.w.barMap, (int32_t) std::min (barCount, firstBar + std::max (0, section.bars)));
    const int key = pitchClassOf (r.w.key + section.keyOffset);

    for (size_t i = 1; i < chords.size(); ++i)
    {
        const Chord& c = chords[i];
        const Chord& before = chords[i - 1];
        // The start must lie inside the section, but the chord before it may belong to the
        // previous one. That is why the loop runs over the whole chord list from its second entry.
        if (c.start < from || c.start >= to || !c.planned || c.minor || pitchClassOf (c.root - key) != 8 ||
            before.minor || pitchClassOf (before.root - key) != 7)
            continue;
        const int32_t end = (int32_t) std::min<int64_t> ((int64_t) c.start + c.length, INT32_MAX);
        for (int part : { 5, 6, 7, 8 })
            clearPartWindow (r.w.parts, part, c.start, end);
        for (int part = 0; part < (int) r.w.parts.size(); ++part)
        {
            if (isPercussionPart (part))
                continue;
            // The guide loses less than the other parts, so the melody stays in front.
            const int drop = part == melodyGuidePart ? 10 : 24;
            for (auto& n : r.part (part))
                if (n.start >= c.start && n.start < end)
                    n.velocity = softened (n.velocity, drop, 24);
        }
        for (int part = 24; part <= 35 && part < (int) r.w.parts.size(); ++part)
            clearPartWindow (r.w.parts, part, c.start, end);
    }
}

// Works in two passes: the first decides which bars the cellos carry and clears the double basses
// there, the second softens the other parts in those bars, sparing the cellos and the guide.
void carryMelodyInCellos (RefinementState& r)
{
    const BarMap& map = r.w.barMap;
    const size_t bars = map.barStarts.size();
    if (bars == 0)
        return;
    // Start and pitch must both match, so cellos playing the melody an octave lower do not count
    // as doubling it.
    std::set<std::pair<int32_t, int32_t>> cello;
    for (const auto& n : r.part (cellos))
        cello.emplace (n.start, n.pitch);
    std::vector<int32_t> heard (bars, 0), doubled (bars, 0);
    for (const auto& m : r.melody())
    {
        const size_t bar = (size_t) std::clamp (barIndexAtTick (map, m.start), 0, (int32_t) bars - 1);
        ++heard[bar];
        if (cello.count ({ m.start, m.pitch }) > 0)
            ++doubled[bar];
    }
    const auto levels = sectionLevelsByBar (r.w.plan, map);
    std::vector<char> carried (bars, 0);
    for (size_t bar = 0; bar < bars; ++bar)
    {
        // Only level 0 bars qualify, and more than half of the melody notes must be doubled: 3 of
        // 5 is enough, 2 of 4 is not. Bars without melody notes are left out.
        if (bar >= levels.size() || levels[bar] != 0 || heard[bar] == 0 || doubled[bar] * 2 <= heard[bar])
            continue;
        carried[bar] = 1;
        const int32_t from = barStartTick (map, (int32_t) bar);
        clearPartWindow (r.w.parts, doubleBasses, from, from + barLengthAt (map, (int32_t) bar));
    }
    for (int part = 0; part < (int) r.w.parts.size(); ++part)
    {
        if (part == cellos || part == melodyGuidePart)
            continue;
        for (auto& n : r.part (part))
        {
            const int32_t bar = barIndexAtTick (map, n.start);
            // Notes past the end of the map are not in any bar.
            const bool inBar = n.start >= barStartTick (map, bar) &&
                               (int64_t) n.start < (int64_t) barStartTick (map, bar) + barLengthAt (map, bar);
            if (inBar && carried[(size_t) std::clamp (bar, 0, (int32_t) bars - 1)])
                n.velocity = softened (n.velocity, 10, 20);
        }
    }
}

// Leaves a single short stroke on the downbeat of the last bar, with the guide untouched. Parts
// that ring on keep the length of their downbeat note.
void writeShortFinalChord (RefinementState& r)
{
    const int32_t bars = (int32_t) r.w.barMap.barStarts.size();
    if (bars <= 1)
        return;
    const int32_t last = barStartTick (r.w.barMap, bars - 1);
    const int32_t eighth = std::max (1, r.w.ppq / 2);
    for (int part = 0; part < (int) r.w.parts.size(); ++part)
    {
        if (part == melodyGuidePart)
            continue;
        NoteList& notes = r.part (part);
        // Whatever starts after the downbeat goes, in the ringing parts too, so the loop below
        // meets only notes on the downbeat or before it.
        std::erase_if (notes, [&] (const Note& n) { return n.start > last; });
        for (auto& n : notes)
        {
            if (n.start == last && !ringsOnAfterFinalChord (part))
                n.length = std::min (n.length, eighth);
            else if (n.start < last && (int64_t) n.start + n.length > last)
                n.length = last - n.start;
        }
    }
}
