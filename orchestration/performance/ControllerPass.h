#pragma once

// The controller pass of one part: the sixteenth-note grid where the part
// plays, the note owning each grid slot, the events written so far and the
// accent windows that clear grid events under them. The grid holds only
// the slots the notes make active, so a note far into the piece costs no
// more than one at its start.

#include "orchestration/performance/PartPerformance.h"
#include "orchestration/performance/PerformanceContext.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t expressionKind = 11;
constexpr int32_t dynamicsKind = 1;
constexpr int32_t vibratoKind = 21;
constexpr int32_t intonationKind = ControllerEvent::pitchBendController;

// Index of a grid kind in ControllerPass::grid; -1 for the others.
constexpr int gridIndexOf (int32_t kind)
{
    return kind == dynamicsKind ? 0 : (kind == expressionKind ? 1 : (kind == vibratoKind ? 2 : -1));
}

struct AccentWindow
{
    int32_t kind = 0;
    int64_t from = 0; // exclusive
    int64_t to = 0;
};

struct CurveRange
{
    double low = 0.0;
    double high = 0.0;
};

// Ranges, swell and drift of a performance class.
struct ClassCurves
{
    CurveRange expression;
    CurveRange dynamics;
    double swellScale = 0.0;
    double drift = 0.0;
};

struct ControllerPass
{
    // Consecutive active slots, firstSlot..lastSlot, stored from base on.
    struct Run
    {
        int64_t firstSlot = 0;
        int64_t lastSlot = 0;
        size_t base = 0;
    };

    const PerformanceContext& context;
    const PartPerformance& part;
    const NoteList& notes;
    int32_t eventPart = 0;
    int64_t step = 120;
    int64_t count = 0; // latest note end / step
    int64_t swellMinimum = 480;
    ClassCurves curves;
    std::vector<int32_t> noteTempo; // at each note's start
    std::vector<Run> runs;
    std::vector<int32_t> owners; // per active slot, a note index or -1
    std::vector<uint8_t> swellShape;
    std::vector<bool> arrival;

    // Grid events of kinds 1, 11 and 21, each in slot order; every other
    // event in the order written. Accents and intonation are never cleared.
    std::array<ControllerList, 3> grid;
    ControllerList accents;
    std::vector<AccentWindow> windows;

    // The slow drift, the intensity and the owner's swell shape at a tick:
    // every curve of a grid slot asks for them at the same tick.
    double driftAt (int64_t tick) const;
    double intensityAt (int64_t tick) const;
    double swellAt (int64_t tick, int32_t owner) const;
    // The intensity at the middle of a note, where brass pick their plateau.
    std::vector<double> middleIntensity;

    ControllerPass (const PerformanceContext& c, const PartPerformance& p, const NoteList& n, int32_t eventPart);

    // -1 when the slot is not active or has no owner.
    int32_t ownerOfSlot (int64_t slot) const;
    // The owner of the slot holding the tick, the slot clamped to the grid.
    int32_t ownerAt (int64_t tick) const;
    bool swells (const Note& n) const;

    void add (int64_t tick, int32_t kind, int64_t value, bool onGrid = false);
    void addWindow (int32_t kind, int64_t from, int64_t to) { windows.push_back ({ kind, from, to }); }
    int64_t ms (int64_t milliseconds, int64_t tick) const { return context.msToTicks (milliseconds, tick); }

private:
    double phases[2] = {};
    double phaseSines[2] = {};
    double phaseCosines[2] = {};
    mutable int64_t driftTick = -1;
    mutable double drift = 0.0;
    mutable int64_t intensityTick = -1;
    mutable double intensity = 0.0;
    mutable int64_t swellTick = -1;
    mutable int32_t swellOwner = -1;
    mutable double swell = 0.0;
};

// Vibrato, written within the same pass: whether the part has it, its grid
// value and the onset of a sustained note.
bool hasVibrato (int part);
int32_t vibratoValue (const ControllerPass& pass, int64_t tick, int32_t note);
void addVibratoOnset (ControllerPass& pass, size_t note);
// Intonation offsets with scoops, ending in tune one tick after the last note.
void addIntonation (ControllerPass& pass);
