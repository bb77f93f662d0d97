/*
 * Turns runs of downward steps at chord changes into chains of suspensions. writeSuspensionChains
 * sets the limits and passes parts 12, 13 and 14 in turn to suspendRowAtChords, which looks for at
 * least two neighbouring chords with such a step and delays the resolutions through
 * applySuspension. The rows share one list of used chords, so an earlier row has first claim.
 */
#include "model/libbase/PartCatalogue.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
int noteStartingAt (const NoteList& part, int32_t tick)
{
    for (size_t i = 0; i < part.size(); ++i)
        if (part[i].start == tick)
            return (int) i;
    return -1;
}

// The held note grows by about half the resolution, which starts that much
// later; nothing when the resolution would be left shorter than a unit.
void applySuspension (NoteList& part, int oldIndex, int newIndex, int32_t unit)
{
    Note& held = part[(size_t) oldIndex];
    Note& resolution = part[(size_t) newIndex];
    const int32_t v = resolution.length;
    // Half the resolution, rounded down to whole units but at least one. With unit 240, a length
    // of 720 gives 240 and leaves 480, while a length of 240 would leave nothing and is refused
    // below.
    const int32_t w = std::max (unit, v / 2 - (v / 2) % unit);
    if (v - w < unit)
        return;
    held.length += w;
    held.velocity = std::min (127, held.velocity + 4);
    // Start and length change by the same amount, so the resolution still ends where it did and
    // can be the held note at the next chord.
    resolution.start += w;
    resolution.length -= w;
    resolution.velocity = std::max (1, resolution.velocity - 8);
}

// Indices of the note ending and the note starting at the change; both are -1 when there is no
// usable step.
struct Step
{
    int oldIndex = -1, newIndex = -1;
};

// Row r moves down a step at the chord's start from a non-chord tone to a chord tone.
Step stepDownAt (const NoteList& row, const Chord& chord, int32_t unit)
{
    const int o = noteEndingAt (row, chord.start);
    const int n = noteStartingAt (row, chord.start);
    if (o < 0 || n < 0)
        return {};
    const Note& held = row[(size_t) o];
    const Note& next = row[(size_t) n];
    const int32_t fall = held.pitch - next.pitch;
    if ((fall != 1 && fall != 2) || next.length < unit || isChordMember (chord, held.pitch) ||
        !isChordMember (chord, next.pitch))
        return {};
    return { o, n };
}

void suspendRowAtChords (std::vector<NoteList>& parts, int row, const ChordList& chords, int32_t limit, int32_t unit,
                         std::vector<bool>& used)
{
    // Chord 0 is left out, since the search is for a step from one chord into the next.
    size_t i = 1;
    while (i < chords.size())
    {
        size_t end = i;
        while (end < chords.size() && !used[end] && chords[end].start < limit &&
               stepDownAt (parts[(size_t) row], chords[end], unit).newIndex >= 0)
            ++end;
        if (end - i < 2)
        {
            // The chord at end has just failed the test, so the next run can only begin after it.
            // The same holds after a chain is written.
            i = end + 1;
            continue;
        }
        for (size_t c = i; c < end; ++c)
        {
            const int32_t b = chords[c].start;
            const Step own = stepDownAt (parts[(size_t) row], chords[c], unit);
            const Note held = parts[(size_t) row][(size_t) own.oldIndex];
            const Note next = parts[(size_t) row][(size_t) own.newIndex];
            for (int k = 0; k < (int) parts.size(); ++k)
            {
                if (k == row || k == 11 || k == melodyGuidePart || isPercussionPart (k))
                    continue;
                auto& part = parts[(size_t) k];
                const int o = noteEndingAt (part, b);
                const int n = noteStartingAt (part, b);
                if (o < 0 || n < 0)
                    continue;
                // Parts that double the step in another octave must move along, or they would
                // sound the resolution against the suspension. For a row going 67 to 65, a part
                // going 55 to 53 matches; 55 to 65 has the same pitch classes but rises, and does
                // not.
                if (pitchClassOf (part[(size_t) o].pitch) == pitchClassOf (held.pitch) &&
                    pitchClassOf (part[(size_t) n].pitch) == pitchClassOf (next.pitch) &&
                    part[(size_t) o].pitch - part[(size_t) n].pitch == held.pitch - next.pitch)
                    applySuspension (part, o, n, unit);
            }
            applySuspension (parts[(size_t) row], own.oldIndex, own.newIndex, unit);
            used[c] = true;
        }
        i = end + 1;
    }
}
} // namespace

int noteEndingAt (const NoteList& part, int32_t tick)
{
    for (size_t i = 0; i < part.size(); ++i)
        if ((int64_t) part[i].start + part[i].length == tick)
            return (int) i;
    return -1;
}

void writeSuspensionChains (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                            int ppq)
{
    const int32_t bars = (int32_t) barMap.barStarts.size();
    if ((style != 0 && style != 13) || chords.size() <= 2 || bars <= 2 || parts.size() <= 14)
        return;
    // Chords from the start of the last bar but one onwards are left alone, which keeps the ending
    // unchanged.
    const int32_t limit = barStartTick (barMap, bars - 2);
    // Half a quarter, and at least 1 because applySuspension divides by it.
    const int32_t unit = std::max (1, ppq / 2);
    std::vector<bool> used (chords.size(), false);
    for (int row : { 12, 13, 14 })
        suspendRowAtChords (parts, row, chords, limit, unit, used);
    // Delayed resolutions may now start after notes that follow them in the list, and doublings
    // can sit in many parts, so all are sorted.
    for (auto& part : parts)
        sortByStart (part);
}
