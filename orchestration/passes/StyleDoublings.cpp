/*
 * Thickens the scoring in certain styles with extra notes derived from music already written.
 * writeStyleDoublings picks the helpers by style number, and one style can trigger several: style
 * 8 gets contrabassoon, piccolo and choir. The helpers only add notes and do not sort, so code
 * that needs the parts in time order has to sort them afterwards.
 */
#include "orchestration/passes/PartCleanup.h"
#include "harmony/ChordVoicing.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/ChordQueries.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int bassoons = 3, harp = 9, violinsI = 11, contrabassoon = 17, piccolo = 19, choir = 23;

// Start and length carry over from the source note, while its articulation is reset to automatic.
Note derived (const Note& from, int part, int pitch, int velocity)
{
    Note n = from;
    n.part = part;
    n.pitch = pitch;
    n.velocity = velocity;
    n.articulation = articulationAuto;
    return n;
}

void contrabassoonFromBassoons (RefinementState& r)
{
    // The grid of two quarters counts from tick 0, not from the bar line. In 3/4 with 480 ticks
    // per quarter, ticks 0, 960 and 1920 qualify, but the second bar's start at 1440 does not.
    const int64_t every = 2 * (int64_t) r.w.ppq;
    NoteList copies;
    for (const auto& n : r.part (bassoons))
        if (n.start % every == 0)
            copies.push_back (
                derived (n, contrabassoon, foldIntoRange (n.pitch - 12, 24, 55), std::max (45, n.velocity - 12)));
    auto& target = r.part (contrabassoon);
    target.insert (target.end(), copies.begin(), copies.end());
}

void harpOctaves (RefinementState& r)
{
    auto& notes = r.part (harp);
    // The copies are collected apart because inserting while reading would shift the indices and
    // could double the copies again.
    NoteList copies;
    // Takes every third note by its place in the list. If its octave would pass 91 the note is
    // skipped, and no neighbour takes its turn.
    for (size_t i = 0; i < notes.size(); i += 3)
        if (notes[i].pitch + 12 <= 91)
            copies.push_back (derived (notes[i], harp, notes[i].pitch + 12, std::max (45, notes[i].velocity - 15)));
    notes.insert (notes.begin(), copies.begin(), copies.end());
}

void piccoloFromViolins (RefinementState& r)
{
    // The whole violin line is placed first and only then thinned to notes starting on a quarter,
    // so the thinning does not affect how phrases are placed.
    const auto placed =
        copyPhrasesIntoRange (r.part (violinsI), std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), 12, 74, 103, true, r.w.barMap, r.w.ppq);
    auto& target = r.part (piccolo);
    for (const auto& n : placed)
        if (n.start % r.w.ppq == 0)
            target.push_back (derived (n, piccolo, n.pitch, std::max (40, n.velocity - 25)));
}

// The last loud section's bars as ticks; from == to when none.
TickWindow lastLoudSection (const RefinementState& r)
{
    TickWindow window;
    int64_t firstBar = 0;
    for (const auto& s : r.w.plan.sections)
    {
        // Negative bar counts add nothing, so the running position never moves back. Sections of
        // 8, 8, 4 and 8 bars with the second and fourth loud give the window from bar 20 to bar
        // 28, counted from 0.
        const int64_t bars = std::max (0, s.bars);
        if (s.level == 2)
            window = { barStartTick (r.w.barMap, (int32_t) std::min<int64_t> (firstBar, INT32_MAX)),
                       barStartTick (r.w.barMap, (int32_t) std::min<int64_t> (firstBar + bars, INT32_MAX)) };
        firstBar += bars;
    }
    return window;
}

// The choir sings the melody in the last loud section and holds chord tones, bar by bar, in the
// other loud ones.
void choirInLoudSections (RefinementState& r)
{
    auto& target = r.part (choir);
    const TickWindow sung = lastLoudSection (r);
    if (!sung.empty())
        for (const auto& n :
             copyPhrasesIntoRange (r.melody(), sung.from, sung.to, 0, 60, 79, false, r.w.barMap, r.w.ppq))
        {
            target.push_back (derived (n, choir, n.pitch, 88));
            if (n.pitch - 12 > 47)
                target.push_back (derived (n, choir, n.pitch - 12, 84));
        }

    const int32_t bars = (int32_t) r.w.barMap.barStarts.size();
    if (bars <= 3)
        return;
    // Both pitches carry over from bar to bar, so each voice moves to the nearest octave of its
    // next tone. From 67 and 64, an F major chord leads to 72 and 69.
    int upper = 69, lower = 64;
    for (int32_t bar = 0; bar < bars; ++bar)
    {
        const int32_t start = barStartTick (r.w.barMap, bar);
        // Bars in the sung window are left out, so held chords do not cover the choir's melody.
        if ((start >= sung.from && start < sung.to) || sectionLevelAtBar (r.w.plan, bar) != 2)
            continue;
        const Chord* chord = nullptr;
        for (const auto& c : r.w.chords)
            if (c.start <= start && start < (int64_t) c.start + c.length)
            {
                chord = &c;
                break;
            }
        if (chord == nullptr)
            continue;
        const ChordTones tones = chordTones (*chord);
        upper = nearestPitchOfClass (tones.fifth, upper, 57, 76);
        lower = nearestPitchOfClass (tones.third, lower, 57, 76);
        if (upper < lower)
            std::swap (upper, lower);
        // If both voices meet on one pitch, the lower takes the root instead. Should that land on
        // the same pitch again, only one note is written.
        if (upper == lower)
            lower = nearestPitchOfClass (tones.root, lower - 3, 57, 76);
        const int32_t length = std::max (1, barLengthAt (r.w.barMap, bar));
        target.push_back ({ upper, start, length, 86, choir, articulationAuto });
        if (lower != upper)
            target.push_back ({ lower, start, length, 82, choir, articulationAuto });
    }
}
} // namespace

void writeStyleDoublings (RefinementState& r)
{
    const Style style = r.w.style;
    if (style == 4 || style == 8 || style == 9)
        contrabassoonFromBassoons (r);
    if (style == 2 || style == 3)
        harpOctaves (r);
    if (style == 0 || style == 4 || style == 8)
        piccoloFromViolins (r);
    if (style == 2 || style == 8)
        choirInLoudSections (r);
}
