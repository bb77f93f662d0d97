#pragma once

// What every stage of the performance rendering reads about the piece:
// tempo, bars, sections, form intensity, phrase arcs, arrivals, the class
// and role of a part, and the generator shared by all parts. Built once per
// call of renderPerformance and dropped with it.

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "form/Style.h"
#include "model/Note.h"
#include "model/Rounding.h"

#include <cstdint>
#include <random>
#include <vector>

// One phrase of the form for dynamic shaping; end is exclusive.
struct PhraseArc
{
    int64_t start = 0;
    int64_t end = 0;
    int64_t peak = 0;

    bool operator== (const PhraseArc&) const = default;
};

enum PerformanceClass
{
    classStrings = 0,
    classWinds = 1,
    classBrass = 2,
    classPercussion = 3,
    classTimpani = 4,
    classKeyboards = 5,
    classGuide = 6
};

int performanceClass (int part);
// First violins and the melody guide lead; every other part accompanies.
bool isLeadPart (int part);

// Phrases of 4 bars; a single bar left over joins the phrase before it, 2
// or 3 bars make their own (6 bars: 4 + 2, 9 bars: 4 + 5).
std::vector<int32_t> phraseBarLengths (int32_t sectionBars);

struct PerformanceContext
{
    int32_t ppq = 480;
    Style style = 0;
    int32_t denominator = 4; // the argument, for ticks before the first section
    FormPlan plan;
    SectionTimeline timeline;
    BarMap barMap;
    std::vector<int32_t> barDynamics; // marking 0..6 per bar
    std::vector<int> barLevels;       // the section level of every bar of the bar map
    std::vector<int32_t> barSection;
    std::vector<int64_t> sectionEnds; // ascending
    std::vector<int64_t> arrivals;
    std::vector<double> intensity; // per bar
    std::vector<PhraseArc> arcs;
    std::mt19937 shared;

    // Grid ticks (multiples of gridStep) inside the piece are asked for by
    // every part and kind: their values are worked out once.
    int32_t gridStep = 120;
    std::vector<int32_t> gridTempo;
    std::vector<int32_t> gridDynamics;
    std::vector<double> gridIntensity;
    // sin and cos of 2 pi tick / (period x ppq) at the grid ticks, for the
    // two periods of the slow drift (7.3 and 3.7 beats).
    std::vector<double> gridDriftSin[2];
    std::vector<double> gridDriftCos[2];
    // Section starts and ritardando ticks of the timeline, for a binary search.
    std::vector<int64_t> tempoTicks;
    std::vector<int64_t> ritardandoTicks;

    int32_t tempoAt (int64_t tick) const;
    // Milliseconds at the tempo of the tick, at least one tick either way.
    int64_t msToTicks (int64_t ms, int64_t tick) const;
    double noteSeconds (int64_t start, int64_t length) const;
    double noteSeconds (const Note& n) const { return noteSeconds (n.start, n.length); }
    int32_t sectionDynamicsAt (int64_t tick) const;
    int32_t sectionLevelAt (int64_t tick) const;
    double formIntensityAt (int64_t tick) const;
    // The arc holding the tick; nullptr outside every arc.
    const PhraseArc* arcAt (int64_t tick) const;
    double phraseArcAt (int64_t tick) const;
    double intensityAt (int64_t tick) const;
    double dynamicLevelAt (int64_t tick) const;
    bool nearSectionEnd (int64_t tick) const;
    bool atPhraseOrSectionEnd (int64_t tick) const;
    // The timeline's denominator in force at the tick.
    int32_t denominatorAt (int64_t tick) const;
    // sin (2 pi tick / (period x ppq) + phase) for drift period 0 (7.3
    // beats) or 1 (3.7 beats), the phase given by its sine and cosine.
    double driftWave (int period, int64_t tick, double phase, double sinPhase, double cosPhase) const;

private:
    int32_t computeTempoAt (int64_t tick) const;
    int32_t computeDynamicsAt (int64_t tick) const;
    double computeIntensityAt (int64_t tick) const;
    int64_t gridIndex (int64_t tick) const;
    friend void setPhraseArcs (PerformanceContext&, const NoteList*);
};

// Timeline, bar map, per-bar tables, section ends, intensity, arrivals and
// the shared generator. ppq below 1 is 480, tempo below 1 is 112.
PerformanceContext buildPerformanceContext (Style style, const FormPlan& plan, int32_t ppq, int32_t numerator,
                                            int32_t tempo, int32_t denominator);
// The phrase arcs, peaking at the highest note of the melody guide (none:
// at 60 %), after which the grid values are worked out.
void setPhraseArcs (PerformanceContext& context, const NoteList* guide);
