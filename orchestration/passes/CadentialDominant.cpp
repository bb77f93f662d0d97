/*
 * Just before an authentic cadence, replaces moving figures in the accompanying parts with
 * sustained chord tones. holdCadentialDominant looks for neighbouring dominant and tonic chords,
 * takes the span from the dominant's bar line to the tonic, and has heldChordNotes build the new
 * notes for the parts that qualify. Parts with few notes there, or that move largely with the
 * melody, keep their own.
 */
#include "harmony/ChordVoicing.h"
#include "harmony/StyleFamily.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
constexpr int heldParts[] = { 0, 1, 2, 3, 4, 9, 10, 11, 12, 13 };

bool isAuthenticCadence (const Chord& dominant, const Chord& tonic)
{
    // The dominant's root must lie a fifth above the tonic's: G, class 7, less 7 gives C, class 0.
    return tonic.planned && !tonic.thirdInBass && dominant.dominant && !dominant.minor &&
           pitchClassOf (chordRootPitchClass (dominant) - 7) == chordRootPitchClass (tonic);
}

// The part's figures under each chord of [f, g) turned into held chord tones.
NoteList heldChordNotes (const NoteList& selected, const NoteList& melody, const ChordList& chords, int32_t f,
                         int32_t g, int32_t unit, int part)
{
    NoteList held;
    for (const auto& c : chords)
    {
        // Only the chord's share of the window counts; if that is shorter than unit, 60 ticks at
        // ppq 480, the chord gets no held notes.
        const int64_t t = std::max<int64_t> (c.start, f);
        const int64_t u = std::min<int64_t> ((int64_t) c.start + c.length, g);
        if (u - t < unit)
            continue;
        const ChordTones tones = chordTones (c);
        std::vector<int32_t> pitches;
        int64_t count = 0, velocities = 0;
        for (const auto& n : selected)
        {
            if (n.start < t || n.start >= u)
                continue;
            // Notes outside the chord still count towards the average velocity, though they are
            // not held.
            ++count;
            velocities += n.velocity;
            const int pc = pitchClassOf (n.pitch);
            if ((pc == tones.root || pc == tones.third || pc == tones.fifth || pc == tones.seventh) &&
                !containsValue (pitches, n.pitch))
                pitches.push_back (n.pitch);
        }
        // Classes the melody sounds as the chord begins are removed, so the held chord does not
        // double them; if nothing is left, this chord adds no notes.
        for (const auto& m : melody)
            if (m.start <= t && t < (int64_t) m.start + m.length)
                std::erase_if (pitches, [&] (int32_t p) { return pitchClassOf (p) == pitchClassOf (m.pitch); });
        if (pitches.empty() || count <= 0)
            continue;
        std::sort (pitches.begin(), pitches.end());
        // Thins from just above the bass, keeping the lowest and the three highest: 48, 52, 55,
        // 60, 64, 67 becomes 48, 60, 64, 67.
        while (pitches.size() > 4)
            pitches.erase (pitches.begin() + 1);
        const int32_t velocity = std::max<int32_t> (1, (int32_t) (velocities / count) - 4);
        for (int32_t p : pitches)
            held.push_back ({ p, (int32_t) t, (int32_t) (u - t), velocity, part, articulationAuto });
    }
    return held;
}
} // namespace

// Before an authentic cadence the accompaniment stops its figures and holds
// the dominant.
void holdCadentialDominant (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, Style style,
                            int ppq)
{
    if ((!isClassicalStyle (style) && style != 2) || chords.size() <= 1 || barMap.barStarts.size() <= 7 ||
        parts.size() <= (size_t) melodyGuidePart)
        return;
    const int32_t unit = std::max (1, ppq / 8);
    for (size_t d = 1; d < chords.size(); ++d)
    {
        if (!isAuthenticCadence (chords[d - 1], chords[d]))
            continue;
        // Starting at the bar line means that chords before the dominant in the same bar are held
        // too.
        const int32_t f = barStartTick (barMap, barIndexAtTick (barMap, chords[d - 1].start));
        const int32_t g = chords[d].start;
        if ((int64_t) g - f < ppq)
            continue;
        const NoteList& melody = parts[(size_t) melodyGuidePart];
        for (int p : heldParts)
        {
            if ((size_t) p >= parts.size())
                continue;
            const NoteList selected = notesStartingIn (parts[(size_t) p], f, g);
            int64_t withMelody = 0;
            for (const auto& n : selected)
                for (const auto& m : melody)
                    if (m.start == n.start && pitchClassOf (m.pitch) == pitchClassOf (n.pitch))
                    {
                        ++withMelody;
                        break;
                    }
            // A part that shares half or more of its notes with the melody is left moving: 3 of 6
            // leaves it alone, 2 of 6 lets it be held.
            if (selected.size() < 3 || withMelody * 2 >= (int64_t) selected.size())
                continue;
            replacePartWindow (parts, p, f, g, heldChordNotes (selected, melody, chords, f, g, unit, p));
        }
    }
}
