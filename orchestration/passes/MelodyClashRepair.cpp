// Accompaniment notes that rub against the melody move down by octaves, or
// to a chord tone, or give way; the tuba then follows the double basses an
// octave below.

#include "model/PartCatalogue.h"
#include "orchestration/passes/NotesByTime.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int tuba = 7, doubleBasses = 15;

int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}

bool intervalClashes (int64_t d)
{
    const int64_t a = std::abs (d);
    if (a % 12 == 0)
        return false;
    return (d >= 1 && d <= 11) || a < 3 || (a % 12 == 1 && a < 26);
}

// Some melody note overlapping [s, e) by an eighth or more rubs against the pitch.
bool clashesWithMelody (const NotesByTime& melody, int pitch, int64_t s, int64_t e, int32_t eighth)
{
    return melody.anyOverlapping (s, e,
                                  [&] (const Note& m)
                                  {
                                      const int64_t overlap = std::min (e, endOf (m)) - std::max<int64_t> (s, m.start);
                                      return overlap >= eighth && intervalClashes ((int64_t) pitch - m.pitch);
                                  });
}

int lowestNoteOf (int part, int fallback)
{
    const PartInfo* info = partInfo (part);
    return info != nullptr ? info->lowNote : fallback;
}

bool isWoodwindWithChordRescue (int part)
{
    return part == 0 || part == 1 || part == 2 || part == 19;
}

void repairPart (RefinementState& r, const NotesByTime& melody, int part, int32_t eighth)
{
    NoteList& notes = r.part (part);
    sortByStart (notes);
    const int low = lowestNoteOf (part, 24);
    std::vector<char> deleted (notes.size(), 0);
    int64_t cutOff = -1;
    auto clashes = [&] (int pitch, int64_t s, int64_t e) { return clashesWithMelody (melody, pitch, s, e, eighth); };

    for (size_t i = 0; i < notes.size(); ++i)
    {
        Note& n = notes[i];
        if (n.start < cutOff)
        {
            deleted[i] = 1;
            continue;
        }
        if (n.length < eighth || !clashes (n.pitch, n.start, endOf (n)))
            continue;
        int lowered = -1;
        for (int q = n.pitch - 12; q >= low && lowered < 0; q -= 12)
            if (!clashes (q, n.start, endOf (n)))
                lowered = q;
        if (lowered >= 0)
        {
            n.pitch = lowered;
            continue;
        }
        if (r.w.style == 0 || !isWoodwindWithChordRescue (part))
        {
            deleted[i] = 1;
            continue;
        }
        if (const Chord* chord = chordAtTick (r.w.chords, n.start))
        {
            int tone = -1;
            for (int q = n.pitch - 1; q >= low && tone < 0; --q)
                if (isChordMember (*chord, q) && !clashes (q, n.start, endOf (n)))
                    tone = q;
            if (tone >= 0)
            {
                n.pitch = tone;
                continue;
            }
        }
        size_t j = i;
        while (j > 0 && deleted[j - 1])
            --j;
        deleted[i] = 1;
        if (j > 0)
        {
            Note& before = notes[j - 1];
            if (endOf (before) >= (int64_t) n.start - eighth && !clashes (before.pitch, before.start, endOf (n)))
            {
                before.length = (int32_t) std::min<int64_t> (endOf (n) - before.start, INT32_MAX);
                continue;
            }
        }
        const int32_t bar = barIndexAtTick (r.w.barMap, n.start);
        const int32_t barStart = barStartTick (r.w.barMap, bar);
        cutOff = (int64_t) barStart + barLengthAt (r.w.barMap, bar);
        // The part is in start order: the bar's earlier notes lie just before this one.
        for (size_t k = i; k-- > 0 && notes[k].start >= barStart;)
        {
            Note& other = notes[k];
            if (!deleted[k] && other.start < n.start && endOf (other) > n.start)
                other.length = n.start - other.start;
        }
    }
    size_t k = 0;
    std::erase_if (notes, [&] (const Note&) { return deleted[k++] != 0; });
}

// Each tuba note needs a double-bass partner on its onset with its pitch
// class and plays an octave under it.
void tieTubaToDoubleBasses (RefinementState& r)
{
    NoteList& tubaNotes = r.part (tuba);
    const NoteList& basses = r.part (doubleBasses);
    const int low = lowestNoteOf (tuba, 28);
    auto firstAt = [&] (int32_t tick)
    {
        return std::lower_bound (basses.begin(), basses.end(), tick,
                                 [] (const Note& n, int32_t t) { return n.start < t; });
    };
    const bool sorted =
        std::is_sorted (basses.begin(), basses.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    std::erase_if (tubaNotes,
                   [&] (Note& t)
                   {
                       bool partner = false;
                       auto it = sorted ? firstAt (t.start) : basses.begin();
                       for (; it != basses.end() && (!sorted || it->start == t.start); ++it)
                       {
                           if (it->start != t.start || pitchClassOf (it->pitch) != pitchClassOf (t.pitch))
                               continue;
                           partner = true;
                           if (it->pitch <= t.pitch)
                           {
                               if (it->pitch - 12 < low)
                                   return true;
                               t.pitch = it->pitch - 12;
                               return false;
                           }
                       }
                       return !partner;
                   });
}
} // namespace

void repairMelodyClashesAndTuba (RefinementState& r)
{
    const NotesByTime melody (r.melody());
    const int32_t eighth = std::max (1, r.w.ppq / 2);
    for (int part = 0; part < partCount; ++part)
    {
        const bool percussion = isPercussionPart (part);
        if (part == melodyGuidePart || percussion || (r.w.style == 0 && part == 11))
            continue;
        repairPart (r, melody, part, eighth);
    }
    tieTubaToDoubleBasses (r);
}
