/*
 * Cuts, replaces and fills time windows of a part, and answers small questions about melody, horns
 * and pitches. The edits all clear their window through keepOutside, which judges a note by its
 * start in a half-open range. doubleMelody builds on this: it clears the window, copies the melody
 * phrases into range, then trims and merges them in start order. Queries on a NoteList scan it,
 * while those on NotesByTime use its index.
 */
#include "orchestration/passes/NoteEdits.h"

#include "harmony/ChordVoicing.h"
#include "orchestration/passes/PartCleanup.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace
{
bool validPart (const std::vector<NoteList>& parts, int part)
{
    return part >= 0 && (size_t) part < parts.size();
}

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

bool soundsAt (const Note& n, int32_t tick)
{
    return n.start <= tick && tick < endOf (n);
}

// Keeps the notes starting outside [from, to), cutting those ringing into from.
// One pass over the list: the passes call this per bar and per section.
void keepOutside (NoteList& notes, int32_t from, int32_t to)
{
    // Compacts in place: kept never runs ahead of i, so no unread note is overwritten and the
    // order of the survivors holds.
    size_t kept = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        Note& n = notes[i];
        if (n.start >= from && n.start < to)
            continue;
        // A note ringing beyond the window also loses its tail after it. One from 0 to 1000 with
        // from at 480 keeps 480 ticks and does not resume at to.
        if (n.start < from && endOf (n) > from)
            n.length = std::max (1, from - n.start);
        if (kept != i)
            notes[kept] = n;
        ++kept;
    }
    notes.resize (kept);
}
bool isInStartOrder (const NoteList& notes)
{
    return std::is_sorted (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
}

// The list type is a template parameter so that a constant list gives a read-only iterator and a
// changeable one an iterator fit for insertion. The list must be in start order.
template <typename List> auto firstStartingAt (List& notes, int32_t tick)
{
    return std::lower_bound (notes.begin(), notes.end(), tick, [] (const Note& n, int32_t t) { return n.start < t; });
}

// The notes starting in [from, to), found by halving when the list is in
// start order.
NoteList windowOf (const NoteList& notes, int32_t from, int32_t to)
{
    if (!isInStartOrder (notes))
        return notesStartingIn (notes, from, to);
    const auto first = firstStartingAt (notes, from);
    // With to before from, the second search lands ahead of the first; taking the later one gives
    // an empty list instead of a reversed range.
    return { first, std::max (first, firstStartingAt (notes, to)) };
}
} // namespace

void clearPartWindow (std::vector<NoteList>& parts, int part, int32_t from, int32_t to)
{
    if (validPart (parts, part) && from < to)
        keepOutside (parts[(size_t) part], from, to);
}

// An empty window clears nothing but still adds the notes. The new notes must not be the target
// list itself, which is trimmed before they are read.
void replacePartWindow (std::vector<NoteList>& parts, int part, int32_t from, int32_t to, const NoteList& notes)
{
    if (!validPart (parts, part))
        return;
    auto& target = parts[(size_t) part];
    if (from < to)
        keepOutside (target, from, to);
    target.insert (target.end(), notes.begin(), notes.end());
    sortByStart (target);
}

void doubleMelody (const DoublingContext& context, int part, int32_t from, int32_t to, int32_t shift, int32_t low,
                   int32_t high, int32_t velocityDrop, bool dropOutside)
{
    auto& parts = *context.parts;
    // The melody guide cannot be its own target, since its window is cleared before the copy is
    // taken.
    if (!validPart (parts, part) || part == melodyGuidePart || (size_t) melodyGuidePart >= parts.size())
        return;
    clearPartWindow (parts, part, from, to);
    auto placed = copyPhrasesIntoRange (windowOf (parts[(size_t) melodyGuidePart], from, to), from, to, shift, low,
                                        high, dropOutside, *context.barMap, context.ppq);
    for (auto& n : placed)
    {
        // The floor also lifts quieter notes: 34 less 6 is 28 and becomes 30.
        n.velocity = std::max (30, n.velocity - velocityDrop);
        // Notes ringing past the window are cut at its end, so they do not run into what the part
        // plays next.
        n.length = std::max (1, std::min (to - n.start, n.length));
        n.part = part;
    }
    // In a sorted part the window is empty now: the placed notes go in there
    // as a stable sort would put them.
    auto& target = parts[(size_t) part];
    if (isInStartOrder (target))
        target.insert (firstStartingAt (target, from), placed.begin(), placed.end());
    else
        target.insert (target.end(), placed.begin(), placed.end());
    sortByStart (target);
}

NoteList notesStartingIn (const NoteList& notes, int32_t from, int32_t to)
{
    NoteList out;
    for (const auto& n : notes)
        if (n.start >= from && n.start < to)
            out.push_back (n);
    return out;
}

bool melodyWithinRange (const NoteList& melody, int32_t from, int32_t to, int32_t low, int32_t high)
{
    bool any = false;
    for (const auto& n : melody)
        if (n.start >= from && n.start < to)
        {
            if (n.pitch < low || n.pitch > high)
                return false;
            any = true;
        }
    return any;
}

bool melodyMostlyWithinRange (const NoteList& melody, int32_t from, int32_t to, int32_t low, int32_t high)
{
    int64_t total = 0, inside = 0;
    for (const auto& n : melody)
        if (n.start >= from && n.start < to)
        {
            ++total;
            if (n.pitch >= low && n.pitch <= high)
                ++inside;
        }
    // Whole-number form of the 80 % test: 4 of 5 gives 40 against 40 and passes, 3 of 4 gives 30
    // against 32 and fails. A window without melody fails too.
    return total > 0 && inside * 10 >= total * 8;
}

// A pitch exactly at the distance counts as far, and an empty list is far from everything.
bool farFromAll (const std::vector<int32_t>& pitches, int32_t pitch, int32_t distance)
{
    return std::none_of (pitches.begin(), pitches.end(),
                         [&] (int32_t p) { return std::abs ((int64_t) p - pitch) < distance; });
}

bool partIsSilentIn (const NoteList& part, int32_t from, int32_t to)
{
    // Looks at sounding time and not only at starts, so a note held over from before the window
    // breaks the silence.
    return std::none_of (part.begin(), part.end(), [&] (const Note& n) { return n.start < to && endOf (n) > from; });
}

int32_t melodyPitchAt (const NoteList& melody, int32_t tick)
{
    for (const auto& n : melody)
        if (soundsAt (n, tick))
            return n.pitch;
    return -1;
}

bool sharesMelodyPitchClass (const NoteList& melody, const Note& note)
{
    const int32_t m = melodyPitchAt (melody, note.start);
    // The test for -1 keeps a silent melody from being compared as if it were a pitch.
    return m >= 0 && pitchClassOf (m) == pitchClassOf (note.pitch);
}

int32_t melodyPitchAt (const NotesByTime& melody, int32_t tick)
{
    const Note* n = melody.firstSoundingAt (tick);
    return n != nullptr ? n->pitch : -1;
}

bool sharesMelodyPitchClass (const NotesByTime& melody, const Note& note)
{
    const int32_t m = melodyPitchAt (melody, note.start);
    return m >= 0 && pitchClassOf (m) == pitchClassOf (note.pitch);
}

int32_t hornVelocityAt (const std::vector<NoteList>& parts, const Note& note)
{
    // A missing horn part becomes a null pointer, which the NotesByTime constructor skips.
    const auto horns = [&] (int p) { return validPart (parts, p) ? &parts[(size_t) p] : nullptr; };
    return hornVelocityAt (NotesByTime ({ horns (4), horns (44) }), note);
}

int32_t hornVelocityAt (const NotesByTime& horns, const Note& note)
{
    int64_t sum = 0, count = 0;
    horns.forEachSoundingAt (note.start,
                             [&] (const Note& n)
                             {
                                 sum += n.velocity;
                                 ++count;
                             });
    return count > 0 ? (int32_t) (sum / count) : -1;
}

bool containsValue (const std::vector<int32_t>& list, int32_t value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

int32_t chordFifthPitchClass (const Chord& chord)
{
    return chordTones (chord).fifth;
}

uint32_t foldPitches (uint32_t seed, const NoteList& notes)
{
    // Order matters, starts and lengths do not. Seed 17 with pitches 60 and 62 gives 587, then
    // 18259.
    uint32_t h = seed;
    for (const auto& n : notes)
        h = h * 31u + (uint32_t) n.pitch;
    return h;
}
