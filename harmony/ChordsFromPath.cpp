/*
 * Turns the candidate chosen for each harmonic slot into a finished chord, in slot order. The slot
 * gives time span, pedal, key and any fixed root or bass, while the candidate gives root, quality
 * and special intervals. Each chord then passes through a chain of refinements, from sevenths to
 * blues dominants, softened major sevenths and inversions, ending with augmented sixths. A later
 * step may overwrite fields set by an earlier one, so their order matters. The varied choices come
 * from hashes, so equal input gives equal chords.
 */
#include "harmony/ChordsFromPath.h"

#include "form/ScaleType.h"
#include "harmony/HarmonicHelpers.h"
#include "harmony/StyleFamily.h"
#include "model/Hash.h"

#include <algorithm>

namespace
{
int64_t endOf (const Note& n)
{
    return (int64_t) n.start + n.length;
}
} // namespace

// lists and path need an entry for every slot, and path[j] must be a valid index into lists[j],
// because both are read unchecked.
ChordList buildChordsFromPath (const HarmonicSlotList& slots, const std::vector<CandidateList>& lists,
                               const std::vector<int32_t>& path, int32_t style, bool popular, int32_t seed,
                               const NoteList& notes, int32_t ppq, int32_t meterDen)
{
    ChordList chords;
    chords.reserve (slots.size());
    const int32_t family = harmonicFamily (style);
    const bool classical = isClassicalStyle (style);
    // One beat of the metre in ticks: ppq 480 over a denominator of 8 gives 240. The max keeps a
    // zero denominator from dividing.
    const int32_t beatLength = 4 * ppq / std::max (1, meterDen);
    for (size_t j = 0; j < slots.size(); ++j)
    {
        const auto& s = slots[j];
        const auto& c = lists[j][(size_t) path[j]];
        const bool fixed = s.root >= 0;
        const bool applied = c.kind == 2;
        Chord chord = initChord();
        chord.root = c.root;
        chord.minor = c.minor;
        chord.start = s.start;
        chord.length = s.length;
        chord.pedal = s.pedal;
        chord.bass = s.bass >= 0 ? s.bass : -1;
        chord.thirdInBass = s.thirdInBass;
        chord.applied = applied;
        chord.fifthInterval = c.fifthInterval;
        chord.seventhInterval = c.seventhInterval;
        chord.planned = fixed && !s.thirdInBass && !s.patternFixed;
        // A major chord on the fifth degree counts as dominant even if the candidate does not say
        // so: key 9 gives 16, so root 4.
        chord.dominant = c.dominant || (!c.minor && c.root == pc12 (s.key + 7));

        bool wish = false;
        if (fixed)
            wish = s.seventh || ((style == 2 || style == 3) && !chord.dominant);
        else if (applied)
            wish = !popular;
        else if (style == 2 || style == 3)
            wish = true;
        else
            wish = s.intensity >= 0.72 && style != 0 && !popular && (chord.dominant || (style != 9 && style != 22));
        // A candidate that brings its own seventh interval has a seventh whatever the wish says.
        chord.seventh = c.seventhInterval < 0 ? wish : true;
        if (family == 3)
            chord.seventh = true;

        const auto overlapping = [&] (auto&& pred)
        {
            return std::any_of (notes.begin(), notes.end(),
                                [&] (const Note& n)
                                { return n.start < (int64_t) s.start + s.length && endOf (n) > s.start && pred (n); });
        };

        // Blues and funk: the tonic and subdominant become dominant sevenths.
        if ((style == 18 || style == 20) && !chord.minor && !chord.dominant && c.fifthInterval == 7 &&
            c.seventhInterval < 0 && !applied && !isMinorHeptatonic (s.scale) &&
            (chord.root == s.key || chord.root == pc12 (s.key + 5)))
        {
            // A major seventh held for a beat or more would rub against the minor seventh of a
            // dominant, so such a chord stays as it was.
            const bool majorSeventhHeld = overlapping (
                [&] (const Note& n) { return pc12 (n.pitch) == pc12 (chord.root + 11) && n.length >= beatLength; });
            if (!majorSeventhHeld)
                chord.seventh = chord.dominant = true;
        }
        if (style >= 15 && style <= 21 && j + 1 == slots.size() && s.scale == 6 && chord.seventh && !chord.minor &&
            chord.root == s.key)
        {
            chord.kind = 3;
            chord.dominant = false;
        }
        if (!chord.minor && chord.seventh && !chord.dominant && chord.seventhInterval < 0)
        {
            // A melody root lies a semitone from a major seventh, so interval 9 takes its place.
            // Short notes count only when they start with the slot.
            const bool rootInMelody =
                std::any_of (notes.begin(), notes.end(),
                             [&] (const Note& n)
                             {
                                 return n.start >= s.start && n.start < (int64_t) s.start + s.length &&
                                        pc12 (n.pitch) == chord.root && (n.length >= beatLength || n.start == s.start);
                             });
            if (rootInMelody)
                chord.seventhInterval = 9;
        }
        if ((classical || family == 1) && s.pedal < 0 && c.neapolitan && isMinorHeptatonic (s.scale))
            chord.bass = pc12 (s.key + 5);
        if (c.fifthInterval == 6 && c.seventhInterval < 0 && c.kind == 1 && s.pedal < 0 && s.bass < 0)
        {
            // Diminished triads normally go to first inversion. In family 1 outside the classical
            // styles about one in three keeps its root in the bass, but never on degree 4, which
            // also loses its seventh.
            const bool keepRoot = family == 1 && !classical && c.degree != 4 &&
                                  hashMix32 ((uint32_t) seed * 977u + (uint32_t) s.start * 29u + 577u) % 3 == 0;
            if (!keepRoot)
            {
                chord.bass = pc12 (c.root + 3);
                if (c.degree == 4)
                    chord.seventh = false;
            }
        }
        if (c.augmentedSixth)
        {
            chord.seventh = true;
            chord.dominant = false;
            chord.seventhInterval = 10;
            chord.bass = c.root;
            // Only a next slot with a fixed root on its own key counts as the tonic; otherwise the
            // hash shares out the three forms 45, 35 and 20 in a hundred.
            const bool toTonic =
                j + 1 < slots.size() && slots[j + 1].root >= 0 && slots[j + 1].root == slots[j + 1].key;
            if (toTonic)
            {
                chord.augmentedSixth = 3;
                chord.fifthInterval = 7;
            }
            else
            {
                const uint32_t r = hashMix32 ((uint32_t) s.start * 13u + 101u) % 100;
                chord.augmentedSixth = r < 45 ? 1 : r < 80 ? 2 : 3;
                chord.fifthInterval = r < 45 ? 4 : r < 80 ? 6 : 7;
            }
        }
        chords.push_back (chord);
    }
    return chords;
}
