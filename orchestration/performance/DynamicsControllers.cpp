/*
 * Turns the notes of one part into controller events for dynamics, expression, vibrato and
 * intonation. The ControllerPass constructor settles which grid slots are active and which note
 * owns each; the grid is then filled, accents are written beside it with windows that mark the
 * grid events they replace, and both are merged at the end. Grid and accents take their dynamics
 * and expression from expressionValue, which combines intensity, drift and the owner's swell. A
 * separate function writes one expression event per bar for percussion, without using the pass.
 */
#include "model/NoteLine.h"
#include "model/Hash.h"
#include "orchestration/performance/ControllerPass.h"
#include "orchestration/performance/PerformanceStages.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

namespace
{
// The two ranges give the values at intensity 0 and 1. Drift and swell are added on top, so a
// curve may leave its range, and toValue sets the final limits. A swell scale of 0 makes the
// constructor leave every slot without an owner.
ClassCurves classCurves (int part, int performance)
{
    switch (performance)
    {
    case classStrings:
        return { { 70, 116 }, { 20, 124 }, part == 13 || part == 14 ? 1.2 : 1.0, 5.0 };
    case classBrass:
        return { { 40, 124 }, { 30, 126 }, 1.25, 2.5 };
    case classTimpani:
        return { { 50, 118 }, { 40, 120 }, 0.9, 1.5 };
    case classKeyboards:
        return { { 62, 112 }, { 50, 112 }, 0.0, 1.5 };
    case classGuide:
        return { { 60, 110 }, { 50, 110 }, 0.5, 2.0 };
    default:
        if (part == 1 || part == 18)
            return { { 52, 110 }, { 50, 108 }, 0.85, 4.5 };
        return { { 46, 116 }, { 34, 118 }, 0.85, 4.5 };
    }
}

// Milliseconds of the dynamics ramp of a brass attack.
int64_t brassAttackMs (int part)
{
    switch (part)
    {
    case 4:
    case 44:
        return 100;
    case 5:
    case 42:
        return 45;
    case 6:
    case 41:
        return 150;
    case 7:
        return 175;
    case 43:
        return 70;
    default:
        return 90;
    }
}

// Below this pitch a brass part's dynamics stay at 100 or less.
int32_t brassLoudPitchFloor (int part)
{
    switch (part)
    {
    case 4:
    case 44:
        return 50;
    case 5:
    case 42:
    case 43:
        return 60;
    case 6:
    case 41:
        return 45;
    case 7:
        return 36;
    default:
        return 0;
    }
}

// Rounds up for a positive b: 121 / 120 gives 2. For a negative a, truncation already rounds up,
// so -121 / 120 gives -1.
int64_t ceilDiv (int64_t a, int64_t b)
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Rounds before limiting, and has 1 as its floor, so these curves never send a controller value of
// 0.
int32_t toValue (double b)
{
    return (int32_t) std::clamp<int64_t> (roundHalfAway (b), 1, 127);
}

int32_t tick32 (int64_t tick)
{
    return (int32_t) std::clamp<int64_t> (tick, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

// Swell inside the owner note by its shape: 0 and 1 peak at 25 % and 80 %,
// 2 grows, 3 fades, 4 stays flat.
double swellShapeValue (int shape, double x)
{
    constexpr double quarter = std::numbers::pi / 2.0;
    switch (shape)
    {
    case 2:
        return std::sin (x * quarter);
    case 3:
        return std::cos (x * quarter);
    case 4:
        return 0.35;
    default:
    {
        const double p = shape == 0 ? 0.25 : 0.8;
        // Both halves reach 1 at p, so the curve has no jump there, and it is back at 0 when the
        // note ends. With p at 0.25, x = 0.125 gives sin (45 degrees), about 0.71.
        return x < p ? std::sin (x / p * quarter) : std::cos ((x - p) / (1.0 - p) * quarter);
    }
    }
}

// The value of one curve at a tick. Intensity places it in the range, then drift, the lead's push
// at an arc start and the owner's swell are added. The scale affects the swell alone, and an owner
// of -1 leaves the swell out. For a range of 70 to 116, intensity 0.5 gives 93 before the
// additions.
int32_t expressionValue (const ControllerPass& pass, int64_t tick, CurveRange range, double scale, int32_t owner,
                         bool dynamics)
{
    const auto& c = pass.context;
    const auto& p = pass.part;
    const auto& curves = pass.curves;
    const double g = p.lead ? 1.3 : 1.0;
    const double sf = p.lead ? 1.2 : 1.0;

    double b = range.low + pass.intensityAt (tick) * (range.high - range.low);
    const double k = p.performance == classStrings && !dynamics ? 0.3 : 1.0;
    b += pass.driftAt (tick) * g * curves.drift * k;
    if (p.lead && dynamics)
        if (const auto* arc = c.arcAt (tick); arc != nullptr && tick - arc->start < c.ppq)
            b += 5.0 * (1.0 - (double) (tick - arc->start) / c.ppq);

    const Note* o = owner >= 0 ? &pass.notes[(size_t) owner] : nullptr;
    const bool arrives = o != nullptr && pass.arrival[(size_t) owner];
    if (o != nullptr)
    {
        // Longer notes swell more, up to a limit: one quarter gives 7.5, and four quarters reach
        // the cap of 18 before scaling.
        const double amplitude =
            std::min ((double) o->length / c.ppq * 3.5 + 4.0, 18.0) * curves.swellScale * scale * sf;
        // Taking off 0.25 puts the ends of a swell below the plain curve and its peak above it: a
        // shape value of 0 lowers by a quarter of the amplitude, 1 raises by three quarters.
        b += (pass.swellAt (tick, owner) - 0.25) * amplitude;
    }
    if (p.performance != classBrass || !dynamics)
        return toValue (b);

    // Brass dynamics hold one plateau through a note, except into an arrival.
    int32_t value = 0;
    if (arrives)
        value = toValue (b);
    else
    {
        const double at = o != nullptr ? pass.middleIntensity[(size_t) owner] : pass.intensityAt (tick);
        const double level = range.low + at * (range.high - range.low);
        // The intensity at the note's middle picks the plateau, so a change of intensity during
        // the note can't switch it. For brass at 0.5 the level is 30 + 0.5 * 96 = 78, the plateau
        // 64, and the value stays within 58 to 70.
        const double plateau = level < 47 ? 30 : (level < 82 ? 64 : 100);
        value = toValue (std::clamp (b, plateau - 6, plateau + 6));
    }
    // These caps come after the plateau choice, so they also hold for notes leading into an
    // arrival.
    if (c.sectionDynamicsAt (tick) < 6 && pass.intensityAt (tick) < 0.9)
        value = std::min (value, 114);
    if (o != nullptr && o->pitch < brassLoudPitchFloor (p.part))
        value = std::min (value, 100);
    return value;
}

// Runs and their slots are visited in ascending order, which keeps each grid list in tick order.
// The sweep in removeGridUnderWindows and the merge in sortedByKindAndTick depend on that.
void addGrid (ControllerPass& pass, const ClassCurves& curves, bool vibrato)
{
    // How strongly the swell acts on each controller: strings carry it mostly in dynamics, brass
    // mostly in expression.
    const double s11 = pass.part.performance == classStrings ? 0.2 : (pass.part.performance == classBrass ? 1.2 : 1.0);
    const double s1 = pass.part.performance == classStrings ? 1.1 : (pass.part.performance == classBrass ? 0.25 : 0.7);
    for (const auto& run : pass.runs)
        for (int64_t k = run.firstSlot; k <= run.lastSlot; ++k)
        {
            const auto owner = pass.owners[run.base + (size_t) (k - run.firstSlot)];
            const int64_t tick = k * pass.step;
            pass.add (tick, expressionKind, expressionValue (pass, tick, curves.expression, s11, owner, false), true);
            pass.add (tick, dynamicsKind, expressionValue (pass, tick, curves.dynamics, s1, owner, true), true);
            if (vibrato)
                pass.add (tick, vibratoKind, vibratoValue (pass, tick, owner), true);
        }
}

// Each accent writes its own events and a window over the grid events it replaces. Without the
// window, a grid value inside the accent would pull the curve back before it has settled.
void addAccents (ControllerPass& pass, const ClassCurves& curves, bool vibrato)
{
    const auto& c = pass.context;
    const auto& p = pass.part;
    const auto& notes = pass.notes;
    const int64_t step = pass.step;
    const bool brass = p.performance == classBrass;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (isShortArticulation (n.articulation))
            continue;
        if (vibrato && pass.swells (n))
            addVibratoOnset (pass, i);
        const int64_t start = n.start;
        const auto self = (int32_t) i;

        if (brass && n.length >= c.ppq)
        {
            const auto a = pass.ms (brassAttackMs (p.part), start);
            const auto peak = expressionValue (pass, start + a, curves.dynamics, 0.25, self, true);
            // The attack starts at 62 percent of the value it is heading for and reaches it after
            // the attack time: a peak of 100 starts at 62.
            pass.add (start, dynamicsKind, std::max (1, (int32_t) std::floor (0.62 * peak)));
            if (p.part == 6)
            {
                // Repeats the limits of expressionValue for this part, because the overshoot below
                // is added after they were applied to the peak.
                const int32_t cap =
                    n.pitch < 45 ? 100
                                 : (c.sectionDynamicsAt (start) > 5 ? 127 : (c.intensityAt (start) < 0.9 ? 114 : 127));
                // Goes about 6 percent over the peak before falling back to it. For a peak of 10
                // the product rounds down to 10, so peak + 1 ensures a rise as long as the cap
                // allows it.
                pass.add (start + pass.ms (60, start), dynamicsKind,
                          std::min (std::max ((int32_t) std::floor (1.06 * peak), peak + 1), cap));
            }
            pass.add (start + a, dynamicsKind, peak);
            // The window opens one step early with its start excluded. With a step of 120 and a
            // note at 960, the grid event at 840 stays and the one at 960 goes.
            pass.addWindow (dynamicsKind, start - step, start + a);
            if (c.intensityAt (start) > 0.85)
            {
                const auto s = start + pass.ms (200, start);
                const auto v = expressionValue (pass, s, curves.expression, 1.2, self, false);
                pass.add (start, expressionKind, std::max (1, v - 5));
                pass.add (s, expressionKind, v);
                pass.addWindow (expressionKind, start - step, s);
            }
        }

        if ((p.part == 3 || p.part == 17 || p.part == 20) && n.pitch < 50)
        {
            // Rounds up to the first slot at or after the onset, since the slot before it may
            // belong to an earlier note: a start of 1000 with step 120 uses slot 9, at 1080, and
            // not slot 8.
            const auto owner = pass.ownerOfSlot (std::clamp<int64_t> (ceilDiv (start, step), 0, pass.count + 1));
            const auto v = expressionValue (pass, start, curves.dynamics, 0.7, owner, true);
            const auto settle = start + pass.ms (80, start);
            pass.add (start, dynamicsKind, std::min (v + 8, 127));
            pass.add (settle, dynamicsKind, v);
            pass.addWindow (dynamicsKind, start - step, settle);
        }

        const Note* next = i + 1 < notes.size() ? &notes[i + 1] : nullptr;
        const bool sustaining =
            p.performance == classStrings || p.performance == classWinds || brass || p.performance == classGuide;
        // A repeated pitch dips to 92 percent at the new onset and recovers in 80 ms, so that the
        // repetition is heard. A gap of up to an eighth of a quarter still counts as connected.
        if (sustaining && next != nullptr && next->pitch == n.pitch && next->start > start &&
            next->start <= noteEnd (n) + c.ppq / 8)
        {
            const int64_t t = next->start;
            // A following note of at least a quarter shapes its own curve; a shorter one takes the
            // owner of the grid slot, which can be a longer note or none.
            const auto owner = next->length < c.ppq ? pass.ownerAt (t) : (int32_t) (i + 1);
            for (const auto kind : { dynamicsKind, expressionKind })
            {
                const bool dyn = kind == dynamicsKind;
                const double scale = dyn ? (brass ? 0.25 : 0.7) : (brass ? 1.2 : 1.0);
                const auto v = expressionValue (pass, t, dyn ? curves.dynamics : curves.expression, scale, owner, dyn);
                const auto settle = t + pass.ms (80, t);
                pass.add (t, kind, std::max<int64_t> (1, roundHalfAway (0.92 * v)));
                pass.add (settle, kind, v);
                pass.addWindow (kind, t - step, settle);
            }
        }

        // The lead's expression dips just before the next note and is restored 30 ms after its
        // onset. Notes that start almost together are left out, as they form a chord and not a
        // line.
        if (p.lead && p.performance != classTimpani && p.performance != classKeyboards && n.length >= c.ppq / 2 &&
            next != nullptr && next->start > start + c.ppq / 16 && next->start <= noteEnd (n) + c.ppq / 8)
        {
            const int64_t t = next->start;
            const auto v = expressionValue (pass, t, curves.expression, 1.0, pass.ownerAt (t), false);
            // Keeps the dip after this note's own onset when the next note follows within 40 ms.
            const auto u = std::max (start + 1, t - pass.ms (40, t));
            const auto settle = t + pass.ms (30, t);
            pass.add (u, expressionKind, std::max<int64_t> (1, roundHalfAway (0.87 * v)));
            pass.add (settle, expressionKind, v);
            pass.addWindow (expressionKind, u - step, settle);
        }
    }
}

// Trombones and tuba breathe with the trailer's bass drum hits.
void addTrailerPump (ControllerPass& pass, const ClassCurves& curves, const std::vector<NoteList>& parts)
{
    const auto& notes = pass.notes;
    // The size test must come before parts[24] is read, and the empty test before front and back.
    if (pass.context.style != 8 || (pass.part.part != 6 && pass.part.part != 7) || parts.size() <= 24 || notes.empty())
        return;
    const int64_t first = notes.front().start;
    const int64_t last = noteEnd (notes.back());
    for (const auto& drum : parts[24])
    {
        const int64_t t = drum.start;
        if (drum.velocity < 80 || t < first || t >= last)
            continue;
        // A hit that falls into a rest of this part gets no pump, even when it lies between the
        // first and last note.
        const bool sounding =
            std::any_of (notes.begin(), notes.end(), [t] (const Note& n) { return n.start <= t && t < noteEnd (n); });
        if (!sounding)
            continue;
        const auto v = expressionValue (pass, t, curves.expression, 1.2, pass.ownerAt (t), false);
        const auto u = pass.ms (150, t);
        pass.add (t, expressionKind, std::max<int64_t> (1, roundHalfAway (0.84 * v)));
        pass.add (t + u, expressionKind, v);
        pass.addWindow (expressionKind, t - pass.step, t + u);
    }
}

// Grid events strictly after a window's start and up to its end give way
// to the accent written there.
void removeGridUnderWindows (ControllerPass& pass)
{
    for (const auto kind : { dynamicsKind, expressionKind, vibratoKind })
    {
        std::vector<AccentWindow> windows;
        for (const auto& w : pass.windows)
            if (w.kind == kind)
                windows.push_back (w);
        if (windows.empty())
            continue;
        std::sort (windows.begin(), windows.end(),
                   [] (const AccentWindow& a, const AccentWindow& b) { return a.from < b.from; });
        // The furthest end among all windows up to each index. Windows may overlap, so the last
        // one opened need not reach furthest: with (0, 500] and (100, 200] the reach is 500 at
        // both, and an event at 300 is still removed.
        std::vector<int64_t> reach (windows.size());
        for (size_t i = 0; i < windows.size(); ++i)
            reach[i] = std::max (windows[i].to, i > 0 ? reach[i - 1] : std::numeric_limits<int64_t>::min());
        // The grid is in tick order: one sweep over both.
        auto& grid = pass.grid[(size_t) gridIndexOf (kind)];
        size_t opened = 0; // windows starting before the tick
        grid.erase (std::remove_if (grid.begin(), grid.end(),
                                    [&] (const ControllerEvent& e)
                                    {
                                        const int64_t tick = e.tick;
                                        // The index only moves forward, which works because the
                                        // grid is visited in tick order. The strict comparison
                                        // keeps an event exactly at a window's start.
                                        while (opened < windows.size() && windows[opened].from < tick)
                                            ++opened;
                                        return opened > 0 && reach[opened - 1] >= tick;
                                    }),
                    grid.end());
    }
}

// The order the ramp smoothing sorts into (kind, then tick, equal ticks as
// written): the grid of each kind is in order already, written before the
// accents, so only the accents need sorting.
ControllerList sortedByKindAndTick (const ControllerPass& pass)
{
    size_t total = pass.accents.size();
    for (const auto& g : pass.grid)
        total += g.size();
    ControllerList sorted;
    sorted.reserve (total);
    const auto byTick = [] (const ControllerEvent& a, const ControllerEvent& b) { return a.tick < b.tick; };
    for (const auto kind : { dynamicsKind, expressionKind, vibratoKind, intonationKind })
    {
        ControllerList accents;
        for (const auto& e : pass.accents)
            if (e.controller == kind)
                accents.push_back (e);
        std::stable_sort (accents.begin(), accents.end(), byTick);
        const auto index = gridIndexOf (kind);
        // Intonation has no grid, so its sorted accents are appended as they are.
        if (index < 0)
            sorted.insert (sorted.end(), accents.begin(), accents.end());
        else
            std::merge (pass.grid[(size_t) index].begin(), pass.grid[(size_t) index].end(), accents.begin(),
                        accents.end(), std::back_inserter (sorted), byTick);
    }
    return sorted;
}
} // namespace

// Keeps references to the context, the part and the notes, so all three must outlive the pass. The
// notes must also stay unchanged, because owners and the per-note vectors refer to them by index.
ControllerPass::ControllerPass (const PerformanceContext& c, const PartPerformance& p, const NoteList& n,
                                int32_t part) :
    context (c), part (p), notes (n), eventPart (part)
{
    // A sixteenth, 120 ticks at 480 ppq. The floor of 1 keeps the divisions by step valid for a
    // tiny ppq.
    step = std::max (1, c.ppq / 4);
    count = notesEnd (notes) / step;
    curves = classCurves (p.part, p.performance);
    phases[0] = p.part * 2.11;
    phases[1] = p.part * 1.37;
    for (int i = 0; i < 2; ++i)
    {
        phaseSines[i] = std::sin (phases[i]);
        phaseCosines[i] = std::cos (phases[i]);
    }
    noteTempo.reserve (notes.size());
    for (const auto& note : notes)
        noteTempo.push_back (c.tempoAt (note.start));
    // Filled for brass alone, the one class whose branch in expressionValue reads it.
    if (p.performance == classBrass)
        for (const auto& note : notes)
            middleIntensity.push_back (c.intensityAt ((int64_t) note.start + note.length / 2));
    swellMinimum = p.performance == classTimpani ? 2 * c.ppq : (p.performance == classWinds ? c.ppq / 2 : c.ppq);

    for (const auto& note : notes)
    {
        // Covers one step before the note to one step after it: with step 120, a note from 480 to
        // 960 makes slots 3 to 9 active.
        const int64_t first = std::max<int64_t> (0, ((int64_t) note.start - step) / step);
        const int64_t last = std::min<int64_t> ((noteEnd (note) + step) / step, count + 1);
        if (last < first)
            continue;
        // Overlapping or adjoining spans become one run, so no slot is stored twice: 3 to 9
        // followed by 10 to 13 gives 3 to 13. This relies on notes ordered by start.
        if (!runs.empty() && first <= runs.back().lastSlot + 1)
            runs.back().lastSlot = std::max (runs.back().lastSlot, last);
        else
            runs.push_back ({ first, last, 0 });
    }
    size_t slots = 0;
    for (auto& run : runs)
    {
        run.base = slots;
        slots += (size_t) (run.lastSlot - run.firstSlot + 1);
    }
    owners.assign (slots, -1);
    for (auto& g : grid)
        g.reserve (slots);

    swellShape.resize (notes.size());
    arrival.resize (notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        // Depends only on the quarter and the part, so the same music gets the same shapes on
        // every run, and notes starting within one quarter share theirs.
        const uint32_t h = hashMix32 ((uint32_t) (note.start / c.ppq) * 7u + (uint32_t) p.part * 131u + 1u) % 100u;
        if (p.performance == classStrings)
            swellShape[i] = p.lead ? 0 : (h <= 34 ? 2 : (h <= 62 ? 3 : (h <= 77 ? 1 : (h <= 89 ? 0 : 4))));
        else
            swellShape[i] = h >= 45 ? 1 : 0;
        const int64_t end = noteEnd (note);
        // The note must end near the arrival and have begun well before it. At 480 ppq, an arrival
        // at 1920 takes notes ending from 1440 to 2040 that start before 1680.
        arrival[i] = std::any_of (c.arrivals.begin(), c.arrivals.end(),
                                  [&] (int64_t a)
                                  { return end >= a - c.ppq && end <= a + c.ppq / 4 && note.start < a - c.ppq / 2; });
    }

    if (curves.swellScale <= 0.0)
        return;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        if (!swells (note))
            continue;
        // The slots lie inside the note's own run of active slots.
        const int64_t first = std::max<int64_t> (0, ceilDiv (note.start, step));
        const int64_t last = noteEnd (note) / step;
        const auto run = std::upper_bound (runs.begin(), runs.end(), first,
                                           [] (int64_t s, const Run& r) { return s < r.firstSlot; });
        if (run == runs.begin() || first > (run - 1)->lastSlot)
            continue;
        const auto& r = *(run - 1);
        for (int64_t slot = first; slot <= std::min (last, r.lastSlot); ++slot)
        {
            auto& owner = owners[r.base + (size_t) (slot - r.firstSlot)];
            // The longest note wins a shared slot; at equal length the one listed first keeps it.
            if (owner < 0 || notes[(size_t) owner].length < note.length)
                owner = (int32_t) i;
        }
    }
}

int32_t ControllerPass::ownerOfSlot (int64_t slot) const
{
    // Finds the first run that starts after the slot; the run before it is the only one that can
    // contain the slot.
    const auto run =
        std::upper_bound (runs.begin(), runs.end(), slot, [] (int64_t s, const Run& r) { return s < r.firstSlot; });
    if (run == runs.begin() || slot > (run - 1)->lastSlot)
        return -1;
    return owners[(run - 1)->base + (size_t) (slot - (run - 1)->firstSlot)];
}

int32_t ControllerPass::ownerAt (int64_t tick) const
{
    return ownerOfSlot (std::clamp<int64_t> (tick / step, 0, count + 1));
}

// Remembers the last tick, since the curves of a slot ask for it one after another; the two waves
// are weighted 0.4 and 0.6.
double ControllerPass::driftAt (int64_t tick) const
{
    if (tick != driftTick)
    {
        drift = 0.4 * context.driftWave (0, tick, phases[0], phaseSines[0], phaseCosines[0]) +
                0.6 * context.driftWave (1, tick, phases[1], phaseSines[1], phaseCosines[1]);
        driftTick = tick;
    }
    return drift;
}

double ControllerPass::intensityAt (int64_t tick) const
{
    if (tick != intensityTick)
    {
        intensity = context.intensityAt (tick);
        intensityTick = tick;
    }
    return intensity;
}

// The owner must be a valid note index. Ticks outside the note are held at its ends, and a note
// into an arrival keeps rising to 1.3 at its end instead of following its shape.
double ControllerPass::swellAt (int64_t tick, int32_t owner) const
{
    if (tick != swellTick || owner != swellOwner)
    {
        const auto& o = notes[(size_t) owner];
        const double x = std::clamp (((double) tick - o.start) / std::max (1, o.length), 0.0, 1.0);
        swell = arrival[(size_t) owner] ? 1.3 * std::sin (x * std::numbers::pi / 2.0)
                                        : swellShapeValue (swellShape[(size_t) owner], x);
        swellTick = tick;
        swellOwner = owner;
    }
    return swell;
}

bool ControllerPass::swells (const Note& n) const
{
    return !isShortArticulation (n.articulation) && n.length >= swellMinimum;
}

// With onGrid the kind must be one that gridIndexOf knows, because -1 for the others is not a
// usable index.
void ControllerPass::add (int64_t tick, int32_t kind, int64_t value, bool onGrid)
{
    const ControllerEvent e{ tick32 (tick), kind, (int32_t) value, eventPart };
    if (onGrid)
        grid[(size_t) gridIndexOf (kind)].push_back (e);
    else
        accents.push_back (e);
}

ControllerList percussionExpression (const PerformanceContext& c, const NoteList& notes, int eventPart)
{
    ControllerList events;
    if (notes.empty())
        return events;
    const int64_t first = notes.front().start;
    const int64_t end = notesEnd (notes);
    for (size_t b = 0; b < c.barMap.barStarts.size(); ++b)
    {
        const int64_t s = c.barMap.barStarts[b];
        const int64_t l = b < c.barMap.barLengths.size() ? c.barMap.barLengths[b] : 1920;
        // Keeps the bars that overlap the notes, including one that starts exactly where the last
        // note ends. Form intensity 0.5 gives a value of 95.
        if (first < s + l && s <= end)
            events.push_back ({ (int32_t) std::max<int64_t> (0, s), expressionKind,
                                toValue (70.0 + 50.0 * c.formIntensityAt (s)), eventPart });
    }
    return events;
}

// The order matters: the windows have to be complete before the grid is thinned, and the sort
// comes last so that it merges only the grid events that remain.
ControllerList partControllerCurves (const PerformanceContext& c, const PartPerformance& p, const NoteList& notes,
                                     const std::vector<NoteList>& parts, int eventPart)
{
    ControllerPass pass (c, p, notes, eventPart);
    const auto& curves = pass.curves;
    const bool vibrato = hasVibrato (p.part);
    addGrid (pass, curves, vibrato);
    addAccents (pass, curves, vibrato);
    addTrailerPump (pass, curves, parts);
    addIntonation (pass);
    removeGridUnderWindows (pass);
    return sortedByKindAndTick (pass);
}
