/*
 * Holds by value what one undo step restores, so later edits to the processor cannot change it. A
 * field added here must be both filled in pushUndoSnapshot and written back in undoLastSnapshot,
 * or undo will leave that setting as the edit made it.
 */
#pragma once

#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "harmony/Chord.h"
#include "model/BounceSettings.h"
#include "model/ImportedPart.h"
#include "model/Melody.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PercussionMap.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One whole copy of the editable project, taken before an edit.
struct UndoSnapshot
{
    juce::String description;
    Melody melody;
    FormPlan formEdit;
    bool formEditActive = false;
    int style = 0;
    int structure = 0;
    int tempo = 112;
    int key = 0;
    bool melodiaCompleta = false;
    int duracionFija = 0;
    int textureTarget = -1;
    bool autoInstruments = true;
    bool useImported = true;
    bool learn = true;
    bool fullOrchestra = true;
    int midiInputTrack = 0;
    std::vector<NoteList> parts;
    std::vector<ControllerList> partControllers;
    ChordList chords;
    FormPlan formPlan;
    SectionTimeline timeline;
    std::string report;
    int activeVariation = -1;
    // The five arrays are indexed by part and filled from the sampler.
    std::array<int, partCount> preset {};
    // The preset layered over the part's main one, or -1 for none; morphMix holds its mix from 0
    // to 1.
    std::array<int, partCount> morphB {};
    std::array<int, partCount> articulation {};
    std::array<float, partCount> gain {};
    std::array<float, partCount> morphMix {};
    BounceSettings bounce;
    PercussionMap percussionMap;
    // So that undoing an import takes its tracks away again.
    std::vector<ImportedPart> importedParts;
    // Bytes counted against the history's bound.
    int64_t sizeEstimate = 0;
};
