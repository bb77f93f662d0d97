/*
 * Replaces both horn parts within a window by a chorale under the melody. The melody goes into the
 * first horn part, moved down, and chord tones below it are shared between the two parts. Lower
 * notes are held while the voicing stays the same and struck again only when it changes. Notes are
 * appended during the walk and lengthened later through their index, so the parts are sorted only
 * at the end; sorting earlier would make the stored indices point at other notes.
 */
#include "orchestration/passes/PartCleanup.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <map>

namespace
{
constexpr int hornsI = 4, hornsII = 44;

// Refers to a note by index, since appending to a part can reallocate it and would leave a pointer
// dangling.
struct HeldNote
{
    int part;
    size_t index;
};

// A semitone plus whole octaves (13, 25, 37, ...) rubs in a low chorale.
bool rubs (int32_t a, int32_t b)
{
    const int32_t d = std::abs (a - b);
    return d > 12 && d % 12 == 1;
}
} // namespace

void writeHornChorale (RefinementState& r, int32_t from, int32_t to)
{
    auto& parts = r.w.parts;
    clearPartWindow (parts, hornsI, from, to);
    clearPartWindow (parts, hornsII, from, to);
    const int32_t ppq = r.w.ppq;
    const int32_t unit = std::max (1, ppq / 2);
    const int32_t denominator = r.w.melody.timeDen < 2 ? 1 : r.w.melody.timeDen;
    // Ticks in one beat of the time signature: at 480 per quarter, a denominator of 8 gives 240.
    const int32_t beat = std::max (1, 4 * ppq / denominator);

    std::map<int32_t, int32_t> topAt;
    for (const auto& n : copyPhrasesIntoRange (r.melody(), from, to, -12, 50, 77, false, r.w.barMap, ppq))
        topAt[n.start] = n.pitch;

    const NoteList melody = notesStartingIn (r.melody(), from, to);
    std::vector<HeldNote> held;
    std::vector<int32_t> previousLower;
    int64_t lastTop = -1;
    auto lengthenTo = [&] (const HeldNote& h, int64_t end)
    {
        Note& n = parts[(size_t) h.part][h.index];
        n.length = (int32_t) std::max<int64_t> (1, end - n.start);
    };
    auto lengthenHeld = [&] (int64_t end)
    {
        for (const auto& h : held)
            lengthenTo (h, end);
    };

    for (const auto& note : melody)
    {
        const int32_t m = std::min (to - note.start, note.length);
        const int64_t end = (int64_t) note.start + m;
        const auto stored = topAt.find (note.start);
        // Where the copied phrases have no note at this start, the pitch is moved an octave down
        // and folded into the same range.
        const int32_t top = stored != topAt.end() ? stored->second : foldIntoRange (note.pitch - 12, 50, 77);

        const int32_t barStart = barStartTick (r.w.barMap, barIndexAtTick (r.w.barMap, note.start));
        // A note shorter than an eighth and off the beat gets no horn note of its own; the
        // sounding top and lower notes are stretched over it. The first note of the window is
        // exempt because nothing is there to stretch.
        if (note.length < unit && (note.start - barStart) % beat != 0 && lastTop >= 0)
        {
            lengthenTo ({ hornsI, (size_t) lastTop }, end);
            lengthenHeld (end);
            continue;
        }
        parts[hornsI].push_back ({ top, note.start, m, std::max (30, note.velocity - 2), hornsI, articulationAuto });
        lastTop = (int64_t) parts[hornsI].size() - 1;
        // Under a quarter, the top voice moves while the chord below stays.
        if (note.length < ppq)
        {
            lengthenHeld (end);
            continue;
        }

        // Starting from the last voicing means that a missing chord, or a top note outside the
        // triad, changes nothing and the lower notes are held on.
        std::vector<int32_t> lower = previousLower;
        const Chord* chord = chordAtTick (r.w.chords, note.start);
        if (chord != nullptr)
        {
            const ChordTones t = chordTones (*chord);
            const int32_t pc = pitchClassOf (top);
            if (pc == t.root || pc == t.third || pc == t.fifth)
            {
                lower.clear();
                for (int32_t p = top - 1; p > 36 && lower.size() < 3; --p)
                {
                    const int32_t c = pitchClassOf (p);
                    if ((c == t.root || c == t.third || c == t.fifth) && (!lower.empty() || top - p >= 3))
                        lower.push_back (p);
                }
                // Opens the chord by moving the highest lower note down an octave. Under 72 in C
                // major the search finds 67, 64 and 60, which become 55, 64 and 60.
                if (lower.size() == 3)
                    lower[0] -= 12;
            }
        }
        if (lower == previousLower)
        {
            lengthenHeld (end);
            continue;
        }
        held.clear();
        for (size_t k = 0; k < lower.size(); ++k)
        {
            const int32_t p = lower[k];
            if (p < 41 || p > 77 || rubs (p, top))
                continue;
            bool clash = false;
            // Compared against the whole planned voicing, so both notes of a rubbing pair are left
            // out, not just one.
            for (size_t j = 0; j < lower.size(); ++j)
                clash = clash || (j != k && rubs (p, lower[j]));
            if (clash)
                continue;
            const int part = k == 1 ? hornsI : hornsII;
            parts[(size_t) part].push_back (
                { p, note.start, m, std::max (30, note.velocity - 8), part, articulationAuto });
            held.push_back ({ part, parts[(size_t) part].size() - 1 });
        }
        // Stores the planned voicing, including notes left out above, so an equal plan later is
        // held and not struck again.
        previousLower = lower;
    }
    sortByStart (parts[hornsI]);
    sortByStart (parts[hornsII]);
}
