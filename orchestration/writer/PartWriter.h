#pragma once

// The part writer's frame: set-up, the chord loop with its clipping, and the
// fixed order of the passes after it. orchestrateParts (GenerationStages.h)
// runs it with the real writers; tests may swap steps to watch the frame.

#include "orchestration/pipeline/GenerationStages.h"
#include "orchestration/writer/PartWriterState.h"

#include <cstddef>
#include <functional>
#include <vector>

using ChordWriterStep = std::function<void (PartWriterState&, const ChordContext&)>;
using PartPassStep = std::function<void (PartWriterState&)>;

struct PartWriterSteps
{
    // Chord loop, in this order; chorale replaces strings in style 0 and the
    // piano runs for styles 2..21 only.
    ChordWriterStep strings, chorale, piano, winds, percussionLayers, brass, timpaniAndDrums, remainingPercussion;

    // After the loop, in this order; tie merging comes before the first,
    // the theme-and-variations and chorale steps run only where they apply.
    PartPassStep suspensionChains, suspensions, lineCliche, transitionBreath, heldDominant, themeVariations,
        choralePassingTones, finalChord, timpaniRepitch, melodyDoublings, counterLines, refinement;

    // When set: called after the set-up, after every step above (per chord for
    // the writers) and after the frame's own clipping and merging.
    std::function<void (const char* stage, const PartWriterState& state)> afterStage;
};

PartWriterSteps defaultPartWriterSteps();

std::vector<NoteList> orchestratePartsWith (const Melody& melody, const ChordList& chords, Style style, int32_t key,
                                            const FormPlan& plan, const PercussionMap& map, const PartRanges& ranges,
                                            const PartWriterSteps& steps);

// One row per catalogue part: the user's lowest and highest where set (0 or
// more), else the catalogue's, in order.
std::vector<PartRange> partRangeTable (const PartRanges& userRanges);

// Notes written since the counts were taken, except in part 16: those
// starting at or after the chord's end go, those ringing past it end there.
void clipChordNotes (std::vector<NoteList>& parts, const std::vector<size_t>& counts, int chordEnd);

// A note of the same pitch starting where the previous one ends, both under
// chords with a bass pitch class, lengthens the previous note instead.
void mergeTiedNotes (NoteList& part, const ChordList& chords);

// The per-chord context of chord i of the state's chords.
ChordContext chordContextAt (const PartWriterState& state, size_t i);
