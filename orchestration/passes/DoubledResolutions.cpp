/*
 * While one part holds a suspension, keeps other parts from striking the tone it will resolve to.
 * Each suspension record is first checked against the notes as they now stand; then notes that
 * start at the chord change on the resolution's pitch class are moved to a nearby chord tone.
 * TickIndex serves both steps, finding notes by end tick for the check and by start tick for the
 * move.
 */
#include "model/libbase/PartCatalogue.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
bool octaveStrict (Style style)
{
    return style == 2 || style == 4 || style == 8;
}

bool skipped (int part, int held, bool rootDoubled)
{
    if (part == held || part == timpaniPart || part == melodyGuidePart || isPercussionPart (part))
        return true;
    // When the record marks the root as doubled, these five parts may keep the resolution's tone
    // as well.
    return rootDoubled && (part == 3 || part == 7 || part == 14 || part == 15 || part == 17);
}

// A part's note positions in order of a tick of theirs, ties in list order,
// so that each suspension reads only the notes at its own ticks.
struct TickIndex
{
    // ticks[k] belongs to the note at positions[k], so a hit in the sorted ticks leads back to its
    // place in the list.
    std::vector<int64_t> ticks;
    std::vector<size_t> positions;

    template <typename TickOf> TickIndex (const NoteList& notes, TickOf tickOf)
    {
        positions.resize (notes.size());
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = i;
        std::stable_sort (positions.begin(), positions.end(),
                          [&] (size_t a, size_t b) { return tickOf (notes[a]) < tickOf (notes[b]); });
        for (const size_t i : positions)
            ticks.push_back (tickOf (notes[i]));
    }

    // Calls f with every position whose tick is the given one, in list order.
    template <typename F> void forEachAt (int64_t tick, F&& f) const
    {
        const auto range = std::equal_range (ticks.begin(), ticks.end(), tick);
        for (auto k = range.first; k != range.second; ++k)
            f (positions[(size_t) (k - ticks.begin())]);
    }
};

int64_t startOf (const Note& n)
{
    return n.start;
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

// The part needs a note begun by the change, sounding past it, ending exactly at the resolution
// and not already on the resolution pitch. With a change at 960 and a resolution at 1440, a note
// from 480 to 1440 counts; one ending at 1400 does not.
bool suspensionHeld (const NoteList& part, const TickIndex& byEnd, const SuspensionRecord& s)
{
    bool held = false;
    byEnd.forEachAt (s.resolutionTick,
                     [&] (size_t i)
                     {
                         const Note& n = part[i];
                         held = held ||
                                (n.start <= s.changeTick && s.changeTick < endOf (n) && n.pitch != s.resolutionPitch);
                     });
    return held;
}

bool melodyStartsWithClass (const NoteList& melody, const TickIndex& byStart, int32_t tick, int pc)
{
    bool found = false;
    byStart.forEachAt (tick, [&] (size_t i) { found = found || pitchClassOf (melody[i].pitch) == pc; });
    return found;
}

// The nearest chord tone within a fourth that is not the resolution's class.
int movedPitch (const Chord& chord, int pitch, int resolutionClass, int low, int high)
{
    // Searches outwards, the lower candidate first at each distance: in C major, 64 with
    // resolution class 4 finds nothing at 1 or 2, rejects 61 and takes 67 if it is in range.
    // Without a candidate the pitch stays.
    for (int d = 1; d <= 5; ++d)
        for (int candidate : { pitch - d, pitch + d })
            if (candidate >= low && candidate <= high && isChordMember (chord, candidate) &&
                pitchClassOf (candidate) != resolutionClass)
                return candidate;
    return pitch;
}
} // namespace

void avoidDoubledResolutions (std::vector<NoteList>& parts, const ChordList& chords,
                              const std::vector<SuspensionRecord>& suspensions, Style style)
{
    if (suspensions.empty() || parts.size() <= (size_t) melodyGuidePart)
        return;
    const NoteList& melody = parts[(size_t) melodyGuidePart];
    // Only pitches change here, so the indexes made first stay true.
    std::vector<TickIndex> byStart, byEnd;
    for (const auto& part : parts)
    {
        byStart.emplace_back (part, startOf);
        byEnd.emplace_back (part, endOf);
    }
    const TickIndex& melodyByStart = byStart[(size_t) melodyGuidePart];
    // Records are taken in list order, and each sees the pitches already moved for those before
    // it.
    for (const auto& s : suspensions)
    {
        const Chord* chord = chordAtTick (chords, s.changeTick);
        if (chord == nullptr || s.part < 0 || (size_t) s.part >= parts.size() ||
            !suspensionHeld (parts[(size_t) s.part], byEnd[(size_t) s.part], s))
            continue;
        const int resolutionClass = pitchClassOf (s.resolutionPitch);
        for (int i = 0; i < (int) parts.size(); ++i)
        {
            if (skipped (i, s.part, s.rootDoubled))
                continue;
            const PartInfo* info = partInfo (i);
            // A part with no catalogue entry may use the whole MIDI range.
            const int low = info != nullptr ? info->lowNote : 0;
            const int high = info != nullptr ? info->highNote : 127;
            auto& part = parts[(size_t) i];
            byStart[(size_t) i].forEachAt (
                s.changeTick,
                [&] (size_t k)
                {
                    auto& n = part[k];
                    // Octave-strict styles tolerate a doubling an octave or more below the
                    // resolution: for 64, a 52 stays and a 76 moves. When the melody itself
                    // strikes that class at the change, the doubling stays.
                    if (pitchClassOf (n.pitch) == resolutionClass &&
                        (!octaveStrict (style) || n.pitch > s.resolutionPitch - 12) &&
                        !melodyStartsWithClass (melody, melodyByStart, s.changeTick, resolutionClass))
                        n.pitch = movedPitch (*chord, n.pitch, resolutionClass, low, high);
                });
        }
    }
}
