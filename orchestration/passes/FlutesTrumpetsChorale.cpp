/*
 * Spreads the melody to other parts, section by section. Sections accepted as normal or loud get
 * flutes an octave up, in chunks of up to eight bars, and in style 8 the climax section adds
 * trumpets from the middle of a chunk. Level 2 sections in styles 2, 4 and 8 then get a horn
 * chorale or the melody in the cellos. A melody judged chromatic is kept from the trumpets and the
 * chorale, so it can leave a section with neither chorale nor cellos. The climax is found first
 * because both choices depend on it.
 */
#include "form/FormFitting.h"
#include "model/Hash.h"
#include "orchestration/development/PhraseTreatments.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int flutes = 0, trumpets = 5, cellos = 14;

// More than a quarter of the notes are semitone steps or outside the
// section's scale.
bool isChromatic (const RefinementState& r, size_t spanIndex, const NoteList& notes)
{
    if (notes.empty())
        return false;
    const auto& plan = r.w.plan;
    const auto scale = sectionScaleIntervals (sectionMode (plan, (int32_t) spanIndex, r.w.melody.scale));
    const int32_t key = pitchClassOf (r.w.key + plan.sections[spanIndex].keyOffset);
    int64_t odd = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // One note can score twice, for the semitone step and for lying outside the scale. In
        // eight notes a score of 2 gives exactly 0.25 and still passes as not chromatic; 3 does
        // not.
        if (i > 0 && std::abs ((int64_t) notes[i].pitch - notes[i - 1].pitch) == 1)
            ++odd;
        if (std::find (scale.begin(), scale.end(), pitchClassOf (notes[i].pitch - key)) == scale.end())
            ++odd;
    }
    return (double) odd / (double) notes.size() > 0.25;
}

// The cellos an octave or two down; false when the melody does not fit them.
bool cellosTakeMelody (RefinementState& r, const NoteList& notes, TickWindow window)
{
    int32_t lowest = 999, highest = -1;
    for (const auto& n : notes)
    {
        lowest = std::min (lowest, n.pitch);
        highest = std::max (highest, n.pitch);
    }
    // Two octaves down is preferred when the result stays within 36 to 72. A melody from 62 to 90
    // moves to 38 to 66; one from 55 to 80 would reach 31, so it moves one octave, to 43 to 68.
    const int32_t shift = lowest - 24 >= 36 && highest - 24 <= 72 ? -24 : -12;
    if (lowest + shift < 36 || highest + shift > 76)
        return false;
    doubleMelody (r.doubling, cellos, window.from, window.to, shift, 36, 76, 0, true);
    return true;
}
} // namespace

// Flutes an octave up in normal and loud sections; in the loud ones the
// climax trumpets of Epico Trailer, and the horn chorale or the cellos.
void writeFlutesTrumpetsAndChorale (RefinementState& r)
{
    const Style style = r.w.style;
    const bool choraleStyle = style == 2 || style == 4 || style == 8;
    // The value spans.size() stands for no climax. Among level 2 sections the one starting last
    // wins.
    size_t climax = r.spans.size();
    for (size_t i = 0; i < r.spans.size(); ++i)
        if (r.spans[i].level == 2 && (climax == r.spans.size() || r.spans[i].start >= r.spans[climax].start))
            climax = i;

    for (size_t i = 0; i < r.spans.size(); ++i)
    {
        const SectionSpan& span = r.spans[i];
        if (!isPlayedNormalOrLoud (r, span))
            continue;
        const TickWindow window = spanWindow (r, span);
        const NoteList notes = notesStartingIn (r.melody(), window.from, window.to);
        const bool chromatic = isChromatic (r, i, notes);

        const int32_t chunk = std::min (8, span.bars);
        const int32_t half = std::max (1, chunk / 2);
        for (int32_t o = 0; chunk > 0 && o < span.bars; o += chunk)
        {
            // In level 1 sections the flutes wait for the second half of a chunk. With 12 bars
            // they play bars 5 to 8; the second chunk has only four bars, so its window is empty
            // and is skipped below.
            const int32_t from = barStartTick (r.w.barMap, span.firstBar + o + (span.level == 1 ? half : 0));
            const int32_t to =
                std::min (barStartTick (r.w.barMap, span.firstBar + std::min (o + chunk, span.bars)), window.to);
            if (from >= to)
                continue;
            doubleMelody (r.doubling, flutes, from, to, 12, 72, 96, 8, true);
            if (style == 8 && i == climax && span.level == 2 && !chromatic)
            {
                const int32_t middle = barStartTick (r.w.barMap, span.firstBar + o + half);
                if (middle < to)
                    doubleMelody (r.doubling, trumpets, middle, to, 0, 58, 80, 4, true);
            }
        }

        if (!choraleStyle || span.level != 2)
            continue;
        bool chorale = false;
        if (style == 8 || i == climax)
            chorale = !chromatic;
        else
            chorale = !chromatic && hashNoise (foldPitches ((uint32_t) span.firstBar + 29u, notes), 43, 0) >= 0.5;
        // The call also writes the cello doubling when the range fits. If it does not fit, the
        // chorale steps in, unless the melody is chromatic.
        if (!chorale && !cellosTakeMelody (r, notes, window))
            chorale = !chromatic;
        if (chorale)
            writeHornChorale (r, window.from, window.to);
    }
}
