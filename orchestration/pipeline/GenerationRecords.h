#pragma once

#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <juce_core/juce_core.h>

// The eight criteria (0..1) with their weighted total, and the measurements
// the analysis report explains them with.
struct OrchestrationScore
{
    double total = 0.0;
    double claridad = 0.0;
    double densidad = 0.0;
    double registerBalance = 0.0;
    double cobertura = 0.0;
    double articulacion = 0.0;
    double desarrollo = 0.0;
    double polifonia = 0.0;
    double familias = 0.0;
    double melodyClash = 0.0;
    double aboveMelody = 0.0;
    std::vector<int> partsAboveMelody;
    double rhythmLayers = 0.0;
    double stereoImbalanceDb = 0.0; // positive: the right side is louder
    int stereoSection = -1;

    bool operator== (const OrchestrationScore&) const = default;
};

struct GenerationSnapshot
{
    FormPlan formPlan;
    SectionTimeline timeline;
    int tempo = 112;
    ChordList chords;
};

struct GenerationSlot
{
    std::vector<NoteList> parts;
    std::vector<ControllerList> controllers;
    GenerationSnapshot snapshot;
    juce::String report;
    // In memory only: the files written while the slot shows carry its key.
    int key = 0;
};

struct VariationSet
{
    std::vector<std::vector<NoteList>> parts;
    std::vector<std::vector<ControllerList>> controllers;
    std::vector<OrchestrationScore> scores;
    std::vector<juce::String> reports;
    std::vector<GenerationSnapshot> snapshots;
    int active = -1;

    int size() const { return (int) scores.size(); }

    void resize (int n)
    {
        const auto count = (size_t) std::max (0, n);
        parts.resize (count);
        controllers.resize (count);
        scores.resize (count);
        reports.resize (count);
        snapshots.resize (count);
    }
};
