#pragma once

// The controller pass of one part: the sixteenth-note grid where the part
// plays, the note owning each grid slot, the events written so far and the
// accent windows that clear grid events under them. The grid holds only
// the slots the notes make active, so a note far into the piece costs no
// more than one at its start.

#include "orchestration/performance/PartPerformance.h"
#include "orchestration/performance/PerformanceContext.h"

#include <cstdint>
#include <vector>

constexpr int32_t expressionKind = 11;
constexpr int32_t dynamicsKind = 1;
constexpr int32_t vibratoKind = 21;
constexpr int32_t intonationKind = ControllerEvent::pitchBendController;

struct AccentWindow
{
    int32_t kind = 0;
    int64_t from = 0; // exclusive
    int64_t to = 0;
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
    std::vector<Run> runs;
    std::vector<int32_t> owners; // per active slot, a note index or -1
    std::vector<uint8_t> swellShape;
    std::vector<bool> arrival;

    ControllerList events;
    std::vector<bool> fromGrid; // parallel to events
    std::vector<AccentWindow> windows;

    ControllerPass (const PerformanceContext& c, const PartPerformance& p, const NoteList& n, int32_t eventPart);

    // -1 when the slot is not active or has no owner.
    int32_t ownerOfSlot (int64_t slot) const;
    // The owner of the slot holding the tick, the slot clamped to the grid.
    int32_t ownerAt (int64_t tick) const;
    bool swells (const Note& n) const;

    void add (int64_t tick, int32_t kind, int64_t value, bool grid = false);
    void addWindow (int32_t kind, int64_t from, int64_t to) { windows.push_back ({ kind, from, to }); }
    int64_t ms (int64_t milliseconds, int64_t tick) const { return context.msToTicks (milliseconds, tick); }
};

// Vibrato, written within the same pass: whether the part has it, its grid
// value and the onset of a sustained note.
bool hasVibrato (int part);
int32_t vibratoValue (const ControllerPass& pass, int64_t tick, int32_t note);
void addVibratoOnset (ControllerPass& pass, size_t note);
// Intonation offsets with scoops, ending in tune one tick after the last note.
void addIntonation (ControllerPass& pass);
