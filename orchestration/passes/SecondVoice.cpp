/*
 * Adds a second voice below the melody in some sections. writeSecondVoice walks the section spans,
 * lets a noise value hashed from the melody choose among them, and derives notes from the melody
 * through scaleStep, while chordToneNear pulls long ones towards the chord. Notes outside the
 * target range or too close to the melody are dropped, so the voice can have gaps.
 */
#include "form/ScaleType.h"
#include "model/Hash.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
// The second voice prefers a chord tone next to its scale step.
int32_t chordToneNear (const Chord& chord, const std::vector<int32_t>& scale, int32_t key, int32_t c, int32_t low,
                       int32_t melody)
{
    for (int32_t s : { -1, 1 })
    {
        const int32_t p = scaleStep (scale, key, c, s);
        if (isChordMember (chord, p) && p >= low && p <= melody - 3)
            return p;
    }
    // Failing a scale step, the nearest chord tone within three semitones is taken, the lower one
    // first. If none fits, c comes back unchanged, so the result need not be a chord tone.
    for (int32_t d : { -1, 1, -2, 2, -3, 3 })
        if (isChordMember (chord, c + d) && c + d >= low && melody - (c + d) > 2)
            return c + d;
    return c;
}
} // namespace

int32_t scaleStep (const std::vector<int32_t>& scale, int32_t key, int32_t pitch, int32_t steps)
{
    if (scale.empty())
        return pitch;
    auto degreeOf = [&] (int32_t p)
    { return std::find (scale.begin(), scale.end(), pitchClassOf (p - key)) - scale.begin(); };
    int32_t below = 0;
    // Looks down for the nearest scale note and keeps the distance, so a chromatic note keeps its
    // alteration. With a major scale, key 0, pitch 66 and steps -2, below is 1, the scale note is
    // 65 with degree 3, and degree 1 over base 60 is asked for before the 1 is added back.
    while (below < 11 && (size_t) degreeOf (pitch - below) == scale.size())
        ++below;
    const int32_t onScale = pitch - below;
    const int32_t degree = (int32_t) degreeOf (onScale);
    const int32_t base = onScale - scale[(size_t) degree];
    return scaleDegreePitch (base, scale, degree + steps) + below;
}

// A voice a third or sixth under the melody in the violins II or the
// trumpets of three band styles.
void writeSecondVoice (RefinementState& r)
{
    const bool trumpets = r.w.style == 21;
    const int source = trumpets ? 5 : 11;
    const int target = trumpets ? 5 : 12;
    if ((size_t) target >= r.w.ranges.size() || r.w.chords.empty())
        return;
    const auto [low, high] = r.w.ranges[(size_t) target];
    const auto scale = scaleIntervals (r.w.melody.scale);

    for (size_t i = 0; i < r.spans.size(); ++i)
    {
        const SectionSpan& span = r.spans[i];
        if (!isPlayedNormalOrLoud (r, span))
            continue;
        const TickWindow window = spanWindow (r, span);
        const NoteList notes = notesStartingIn (r.melody(), window.from, window.to);
        if (hashNoise (foldPitches ((uint32_t) span.firstBar + 53u, notes), 47, (uint32_t) i) >= 0.4 ||
            notesStartingIn (r.part (source), window.from, window.to).empty())
            continue;
        // In style 21 the voice joins its own source part, whose notes must stay. Otherwise the
        // old notes of the window make way.
        if (source != target)
            clearPartWindow (r.w.parts, target, window.from, window.to);
        auto& out = r.part (target);
        for (const auto& n : notes)
        {
            // Five scale steps down make a sixth. If that falls below the range, the third, two
            // steps down, lies higher and may still fit.
            int32_t c = scaleStep (scale, r.w.key, n.pitch, -5);
            if (c < low)
                c = scaleStep (scale, r.w.key, n.pitch, -2);
            if (c < low || c > high)
                continue;
            const Chord& chord = *chordAtOrFirst (r.w.chords, n.start);
            if (n.length >= r.w.ppq && !isChordMember (chord, c))
                c = chordToneNear (chord, scale, r.w.key, c, low, n.pitch);
            if (n.pitch - c > 2 && c >= 0)
                out.push_back ({ c, n.start, std::max (1, std::min (window.to - n.start, n.length)),
                                 std::max (30, n.velocity - 8), target, articulationAuto });
        }
    }
    // Later spans only add notes and clear other windows: one stable sort
    // at the end orders the part as a sort after every span would.
    sortByStart (r.part (target));
}
