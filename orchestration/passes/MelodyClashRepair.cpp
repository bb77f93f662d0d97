// Accompaniment notes that rub against the melody move down by octaves, or
// to a chord tone, or give way; the tuba then follows the double basses an
// octave below.

#include "form/Style.h"
#include "model/libbase/PartCatalogue.h"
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

// The distance is accompaniment minus melody, so the test is lopsided. Above the melody anything
// inside the octave clashes; below it only 1, 2, 13 and 25 semitones do. Against melody 72, 76
// clashes but 68 does not.
bool intervalClashes (int64_t d)
{
    const int64_t a = std::abs (d);
    if (a % 12 == 0)
        return false;
    return (d >= 1 && d <= 11) || a < 3 || (a % 12 == 1 && a < 26);
}

// The melody pitches heard over [s, e) for an eighth or more: a pitch
// clashes when it rubs against one of them.
const std::vector<int>& melodyHeardOver (const NotesByTime& melody, int64_t s, int64_t e, int32_t eighth,
                                         std::vector<int>& out, size_t* cursor = nullptr)
{
    // The caller's buffer is refilled and returned, which spares an allocation per note; the
    // result lasts only until the buffer's next use.
    out.clear();
    const auto heard = [&] (const Note& m)
    {
        if (std::min (e, endOf (m)) - std::max<int64_t> (s, m.start) >= eighth)
            out.push_back (m.pitch);
    };
    // The cursor only moves forward, so it may be passed only when successive windows come in
    // start order.
    if (cursor != nullptr)
        melody.forEachOverlappingFrom (*cursor, s, e, heard);
    else
        melody.forEachOverlapping (s, e, heard);
    return out;
}

bool clashesWith (const std::vector<int>& heard, int pitch)
{
    return std::any_of (heard.begin(), heard.end(), [pitch] (int m) { return intervalClashes ((int64_t) pitch - m); });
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

// Tries the remedies from mildest to harshest. Notes are only marked as deleted during the walk,
// which keeps the indices valid until the end. The start order set here is needed by the cursor,
// the cut-off and the walk back through the bar.
void repairPart (RefinementState& r, const NotesByTime& melody, int part, int32_t eighth)
{
    NoteList& notes = r.part (part);
    sortByStart (notes);
    const int low = lowestNoteOf (part, 24);
    std::vector<char> deleted (notes.size(), 0);
    int64_t cutOff = -1;
    std::vector<int> heard, heardBefore;
    size_t cursor = 0;

    size_t kept = notes.size(); // the nearest earlier note still in the part
    for (size_t i = 0; i < notes.size(); kept = deleted[i] ? kept : i, ++i)
    {
        Note& n = notes[i];
        // An earlier note in this bar found no remedy, so the part stays silent up to the barline.
        if (n.start < cutOff)
        {
            deleted[i] = 1;
            continue;
        }
        // Such a note cannot overlap the melody for a whole eighth, so it could never clash.
        if (n.length < eighth)
            continue;
        melodyHeardOver (melody, n.start, endOf (n), eighth, heard, &cursor);
        const auto clashes = [&heard] (int pitch) { return clashesWith (heard, pitch); };
        if (!clashes (n.pitch))
            continue;
        // Takes the first octave down that is free of clashes. Against melody 72, 71 tries 59 and
        // 47, which are 13 and 25 below and still clash, then settles on 35 if the part reaches
        // that low.
        int lowered = -1;
        for (int q = n.pitch - 12; q >= low && lowered < 0; q -= 12)
            if (!clashes (q))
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
            // Searches downwards by semitones, so the highest fitting chord tone below the note
            // wins.
            int tone = -1;
            for (int q = n.pitch - 1; q >= low && tone < 0; --q)
                if (isChordMember (*chord, q) && !clashes (q))
                    tone = q;
            if (tone >= 0)
            {
                n.pitch = tone;
                continue;
            }
        }
        // The gap left by the note is filled by the kept note before it, if that ends no more than
        // an eighth earlier and its pitch fits the melody over the whole joined span. No cursor is
        // passed, because this window starts earlier than the current one.
        deleted[i] = 1;
        if (kept < notes.size())
        {
            Note& before = notes[kept];
            if (endOf (before) >= (int64_t) n.start - eighth &&
                !clashesWith (melodyHeardOver (melody, before.start, endOf (n), eighth, heardBefore), before.pitch))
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
            // Only notes that started earlier are cut; one on the same tick would be left with no
            // length.
            Note& other = notes[k];
            if (!deleted[k] && other.start < n.start && endOf (other) > n.start)
                other.length = n.start - other.start;
        }
    }
    // Flags and notes are matched by position, so the list must not be reordered or resized
    // between marking and erasing.
    size_t k = 0;
    std::erase_if (notes, [&] (const Note&) { return deleted[k++] != 0; });
}

// Each tuba note needs a double-bass partner on its onset with its pitch
// class and plays an octave under it.
void tieTubaToDoubleBasses (RefinementState& r)
{
    NoteList& tubaNotes = r.part (tuba);
    const NoteList& basses = r.part (doubleBasses);
    // Where the style has no double basses (a band) the tuba is the bass
    // line itself and has nothing to follow.
    const auto ensemble = styleEnsembleParts (r.w.style);
    if (basses.empty() || std::find (ensemble.begin(), ensemble.end(), doubleBasses) == ensemble.end())
        return;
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
                           // A bass note at or below the tuba pulls the tuba to an octave beneath
                           // it: 40 against 40 gives 28. If that falls under the tuba's lowest
                           // note, the tuba note goes. A tuba already below its partner stays,
                           // unless a later partner on the same onset is lower.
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
    // At least one tick, so that notes which only touch never count as heard together.
    const int32_t eighth = std::max (1, r.w.ppq / 2);
    for (int part = 0; part < partCount; ++part)
    {
        const bool percussion = isPercussionPart (part);
        if (part == melodyGuidePart || percussion || (r.w.style == 0 && part == 11))
            continue;
        repairPart (r, melody, part, eighth);
    }
    // Runs last because the repair above may have moved or removed double-bass notes, and the tuba
    // has to match what remains.
    tieTubaToDoubleBasses (r);
}
