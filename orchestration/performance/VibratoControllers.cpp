/*
 * Works out the vibrato controller from the part, the intensity and the time since the note began.
 * Each part has a depth and a delay: the value climbs from a low level to its target during the
 * delay, then depends on the position within the note. vibratoValue answers for a single tick,
 * while addVibratoOnset puts points at both ends of the climb and adds a window around it.
 */
#include "orchestration/performance/ControllerPass.h"

#include <algorithm>
#include <cmath>

namespace
{
struct VibratoProfile
{
    double depth = 0.0; // 0..1
    int64_t delayMs = 0;
};

VibratoProfile vibratoProfile (int part)
{
    switch (part)
    {
    case 0:
    case 19:
        return { 0.8, 300 };
    case 1:
    case 18:
        return { 0.85, 280 };
    case 3:
        return { 0.4, 320 };
    case 4:
    case 44:
        return { 0.12, 400 };
    case 5:
    case 42:
        return { 0.4, 350 };
    case 6:
        return { 0.2, 380 };
    case 11:
    case 12:
        return { 1.0, 220 };
    case 13:
        return { 0.95, 240 };
    case 14:
        return { 0.9, 260 };
    case 15:
        return { 0.45, 300 };
    case 16:
        return { 0.6, 250 };
    case 17:
        return { 0.2, 350 };
    case 23:
        return { 0.6, 300 };
    case 36:
    case 37:
        return { 0.7, 250 };
    case 38:
        return { 0.35, 300 };
    case 41:
    case 43:
        return { 0.3, 350 };
    default:
        return {};
    }
}
} // namespace

bool hasVibrato (int part)
{
    const auto performance = performanceClass (part);
    return vibratoProfile (part).depth > 0.0 && performance != classTimpani && performance != classKeyboards &&
           performance != classPercussion;
}

int32_t vibratoValue (const ControllerPass& pass, int64_t tick, int32_t note)
{
    const auto& c = pass.context;
    const auto profile = vibratoProfile (pass.part.part);
    const double maximum = profile.depth * 110.0;
    const double base = std::round (maximum * 0.18);
    // A negative index means no note and gives the resting level: for depth 0.8, 88 * 0.18 =
    // 15.84, rounded to 16.
    if (note < 0)
        return (int32_t) std::clamp (base, 0.0, 127.0);

    const auto& notes = pass.notes;
    const auto& n = notes[(size_t) note];
    // Intensity 0 still leaves 55 % of the depth; intensity 1 reaches all of it and higher values
    // are capped.
    const double f = std::min (1.0, pass.intensityAt (tick) * 0.45 + 0.55);
    double g = f * maximum * (pass.part.lead ? 1.12 : 1.0);
    if (n.length >= 4 * c.ppq)
        g *= 1.08;

    // The previous note must start earlier, so a note of the same chord does not count, and may
    // end at most ppq / 8 before this one (60 ticks at 480 ppq). The climb then begins at 60 % of
    // the target instead of the resting level.
    const bool tied = note >= 1 && notes[(size_t) note - 1].start < n.start &&
                      noteEnd (notes[(size_t) note - 1]) >= (int64_t) n.start - c.ppq / 8;
    const double h = tied ? 0.6 * g : base;
    const auto since = (double) (tick - n.start);
    const double ms = since * 60000.0 / ((double) std::max (1, c.ppq) * std::max (1, pass.noteTempo[(size_t) note]));
    const double x = std::clamp (since / std::max (1, n.length), 0.0, 1.0);

    const auto delay = (double) profile.delayMs;
    // With a delay of 300 ms, a tick 150 ms into the note lies halfway between h and g.
    double value = ms < delay ? h + (g - h) * std::max (ms, 0.0) / delay : g * (0.85 + 0.25 * x);
    const bool followed =
        (size_t) note + 1 < notes.size() && (int64_t) notes[(size_t) note + 1].start <= noteEnd (n) + c.ppq / 8;
    // A note with no close successor fades over its last 15 %, down to 70 % of the value at its
    // end.
    if (x > 0.85 && !followed)
        value *= 1.0 - 2.0 * (x - 0.85);
    return (int32_t) std::clamp<int64_t> (roundHalfAway (value), 0, 127);
}

void addVibratoOnset (ControllerPass& pass, size_t note)
{
    const auto& n = pass.notes[note];
    const int64_t start = n.start;
    const auto settled = start + pass.ms (vibratoProfile (pass.part.part).delayMs, start);
    pass.add (start, vibratoKind, vibratoValue (pass, start, (int32_t) note));
    pass.add (settled, vibratoKind, vibratoValue (pass, settled, (int32_t) note));
    pass.addWindow (vibratoKind, start - pass.step, settled);
}
