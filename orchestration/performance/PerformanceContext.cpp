/*
 * Answers questions about a tick of the piece: its tempo, dynamics, intensity, place in the phrase
 * and closeness to a section end. buildPerformanceContext lays out bars, sections and the form
 * curve; setPhraseArcs then adds the phrase arcs and samples values on a regular grid. The tempo,
 * dynamics, intensity and drift queries read the grid when their tick falls on a slot and
 * otherwise compute the value. If the underlying data changes after that, setPhraseArcs has to run
 * again, or the two ways would disagree.
 */
#include "orchestration/performance/PerformanceContext.h"

#include "form/SectionRoles.h"
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
// Grid values are kept for this many slots at most; ticks past them are
// worked out when asked (a form of thousands of bars gains nothing here).
constexpr int64_t maxGridSlots = int64_t{ 1 } << 18;

// Period 0 completes a turn in 7.3 * ppq ticks, the other in 3.7 * ppq.
double driftAngle (int period, int64_t tick, int32_t ppq)
{
    return 2.0 * std::numbers::pi * (double) tick / ((period == 0 ? 7.3 : 3.7) * ppq);
}

// Ticks beyond 32 bits stop at the nearest limit instead of wrapping round to a wrong bar.
int32_t tick32 (int64_t tick)
{
    return (int32_t) std::clamp<int64_t> (tick, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}
} // namespace

// The tests run in order, so the string and brass ranges are settled before the catalogue is
// asked. A part that no test claims counts as winds.
int performanceClass (int part)
{
    if (part >= 11 && part <= 15)
        return classStrings;
    if ((part >= 4 && part <= 7) || (part >= 41 && part <= 44))
        return classBrass;
    if (isPercussionPart (part))
        return classPercussion;
    if (part == timpaniPart)
        return classTimpani;
    if (part == 9 || part == 10 || part == 21 || part == 39 || part == 40)
        return classKeyboards;
    if (part == melodyGuidePart)
        return classGuide;
    return classWinds;
}

bool isLeadPart (int part)
{
    return part == 11 || part == melodyGuidePart;
}

std::vector<int32_t> phraseBarLengths (int32_t sectionBars)
{
    std::vector<int32_t> lengths;
    for (int32_t left = sectionBars; left > 0;)
    {
        // Five remaining bars stay whole, so no single bar trails behind a phrase of four: 9 bars
        // give 4 and 5, while 6 give 4 and 2. Zero or negative bars give no phrase.
        const int32_t length = left == 5 ? 5 : std::min (left, 4);
        lengths.push_back (length);
        left -= length;
    }
    return lengths;
}

// The result has no arcs and an empty grid. Until setPhraseArcs runs, queries compute their values
// and the phrase arc reads as 0.
PerformanceContext buildPerformanceContext (Style style, const FormPlan& plan, int32_t ppq, int32_t numerator,
                                            int32_t tempo, int32_t denominator)
{
    PerformanceContext c;
    c.ppq = ppq < 1 ? 480 : ppq;
    c.style = style;
    c.denominator = denominator;
    c.plan = plan;
    // The timeline takes the numerator as the bar map does, so both count
    // the same bars.
    c.timeline = buildSectionTimeline (plan, tempo < 1 ? 112 : tempo, numerator, denominator, c.ppq, 0, false);
    c.barMap = buildBarMap (plan, c.ppq, numerator, denominator);
    c.barLevels = sectionLevelsByBar (plan, c.barMap);

    // Both lists get one entry per bar and so share the bar index; a section without bars adds
    // nothing.
    for (size_t i = 0; i < plan.sections.size(); ++i)
        for (int32_t b = 0; b < plan.sections[i].bars; ++b)
        {
            c.barDynamics.push_back (plan.sections[i].dynamics);
            c.barSection.push_back ((int32_t) i);
        }
    for (const auto& s : c.timeline.sectionTimes)
        c.sectionEnds.push_back ((int64_t) s.startTick + (int64_t) s.bars * s.barTicks);
    // nearSectionEnd finds its neighbours by binary search and needs the ends ascending.
    std::sort (c.sectionEnds.begin(), c.sectionEnds.end());

    c.intensity = formIntensityCurve (plan, style);
    int64_t barsBefore = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        // A section arrives when its level is above that of the section before it, so the first
        // one doesn't count.
        if (i > 0 && plan.sections[i].level > plan.sections[i - 1].level)
            c.arrivals.push_back (barStartTick (c.barMap, tick32 (barsBefore)));
        barsBefore += std::max (0, plan.sections[i].bars);
    }
    if (!c.intensity.empty())
    {
        const auto peak = std::max_element (c.intensity.begin(), c.intensity.end()) - c.intensity.begin();
        // The first bar of greatest intensity is also an arrival, unless it opens the piece. The
        // same tick may already be listed for a section that rises there.
        if (peak > 0)
            c.arrivals.push_back (barStartTick (c.barMap, (int32_t) peak));
    }

    // These ticks keep the order of the timeline, because computeTempoAt uses a position found
    // here as an index into the timeline itself.
    for (const auto& s : c.timeline.sectionTimes)
        c.tempoTicks.push_back (s.startTick);
    for (const auto& r : c.timeline.ritardandoPoints)
        c.ritardandoTicks.push_back (r.tick);
    // At 480 ppq a slot is 120 ticks. The minimum of 1 keeps gridIndex from dividing by zero when
    // ppq is below 4.
    c.gridStep = std::max (1, c.ppq / 4);
    // The fixed seed gives each new context the same shared draws, provided they are taken in the
    // same order.
    c.shared.seed (42u);
    return c;
}

// The guide may be null; each phrase then gets its default peak. Arcs are rebuilt from nothing, so
// calling again with another guide replaces the earlier ones.
void setPhraseArcs (PerformanceContext& c, const NoteList* guide)
{
    c.arcs.clear();
    // The guide's list indices in start order, so that each phrase reads
    // only the notes starting in it.
    std::vector<size_t> order;
    std::vector<int64_t> starts;
    if (guide != nullptr)
    {
        order.resize (guide->size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort (order.begin(), order.end(),
                          [guide] (size_t a, size_t b) { return (*guide)[a].start < (*guide)[b].start; });
        for (const size_t i : order)
            starts.push_back ((*guide)[i].start);
    }
    int64_t firstBar = 0;
    for (const auto& section : c.plan.sections)
    {
        if (section.bars < 1)
            continue;
        for (const auto bars : phraseBarLengths (section.bars))
        {
            PhraseArc arc;
            arc.start = barStartTick (c.barMap, tick32 (firstBar));
            arc.end = barStartTick (c.barMap, tick32 (firstBar + bars));
            firstBar += bars;
            const int64_t length = std::max<int64_t> (1, arc.end - arc.start);

            // The highest note, the first in list order among equals.
            const Note* highest = nullptr;
            size_t highestIndex = 0;
            // A note belongs to the phrase in which it starts, even if it sounds on into the next.
            for (auto k = (size_t) (std::lower_bound (starts.begin(), starts.end(), arc.start) - starts.begin());
                 k < starts.size() && starts[k] < arc.end; ++k)
            {
                const size_t i = order[k];
                const Note& n = (*guide)[i];
                if (highest == nullptr || n.pitch > highest->pitch || (n.pitch == highest->pitch && i < highestIndex))
                {
                    highest = &n;
                    highestIndex = i;
                }
            }
            // The peak is the middle of the highest note. Without one it falls at 0.6 of the
            // phrase, at tick 1152 of 1920.
            arc.peak = highest != nullptr ? (int64_t) highest->start + highest->length / 2
                                          : arc.start + (int64_t) std::floor (0.6 * (double) length);
            // Keeping the peak out of the first fifth and last seventh leaves room for both
            // slopes: a phrase of 1920 ticks allows 384 to 1646.
            arc.peak = std::max (std::min (arc.peak, arc.end - length / 7), arc.start + length / 5);
            c.arcs.push_back (arc);
        }
    }

    // Everything the grid values read is known now.
    const int64_t pieceEnd = barStartTick (c.barMap, (int32_t) c.barMap.barStarts.size());
    const auto slots = (size_t) std::min<int64_t> (pieceEnd / c.gridStep + 2, maxGridSlots);
    c.gridTempo.resize (slots);
    c.gridDynamics.resize (slots);
    c.gridIntensity.resize (slots);
    for (int period = 0; period < 2; ++period)
    {
        c.gridDriftSin[period].resize (slots);
        c.gridDriftCos[period].resize (slots);
    }
    for (size_t k = 0; k < slots; ++k)
    {
        const auto tick = (int64_t) k * c.gridStep;
        // The compute functions must not read the grid themselves: it already has its full size
        // here, so gridIndex would accept slots that are still unfilled. The arcs have to be
        // complete too, as the intensity depends on them.
        c.gridTempo[k] = c.computeTempoAt (tick);
        c.gridDynamics[k] = c.computeDynamicsAt (tick);
        c.gridIntensity[k] = c.computeIntensityAt (tick);
        for (int period = 0; period < 2; ++period)
        {
            const double angle = driftAngle (period, tick, c.ppq);
            c.gridDriftSin[period][k] = std::sin (angle);
            c.gridDriftCos[period][k] = std::cos (angle);
        }
    }
}

// The size of gridTempo stands for all the grids, which setPhraseArcs resizes together. A negative
// tick, one between slots or one past the last slot gives -1, and the caller computes instead.
int64_t PerformanceContext::gridIndex (int64_t tick) const
{
    if (tick < 0 || tick % gridStep != 0 || tick / gridStep >= (int64_t) gridTempo.size())
        return -1;
    return tick / gridStep;
}

int32_t PerformanceContext::computeTempoAt (int64_t tick) const
{
    // As tempoAtTick, by binary search: the last section and ritardando
    // point at or before the tick are in force.
    const auto t = (int64_t) tick32 (tick);
    // This value remains only when the timeline has no sections; a tick before the first section
    // takes that section's tempo.
    double tempo = 100.0;
    if (!timeline.sectionTimes.empty())
    {
        const auto after = std::upper_bound (tempoTicks.begin(), tempoTicks.end(), t) - tempoTicks.begin();
        tempo = timeline.sectionTimes[(size_t) std::max<int64_t> (0, after - 1)].tempo;
    }
    double multiplier = 1.0;
    // A ritardando point holds until the next one, so the default multiplier of 1 serves the ticks
    // before the first point.
    const auto after = std::upper_bound (ritardandoTicks.begin(), ritardandoTicks.end(), t) - ritardandoTicks.begin();
    if (after > 0)
        multiplier = timeline.ritardandoPoints[(size_t) after - 1].multiplier;
    return (int32_t) std::max<int64_t> (1, roundHalfAway (tempo * multiplier));
}

int32_t PerformanceContext::tempoAt (int64_t tick) const
{
    const auto k = gridIndex (tick);
    return k >= 0 ? gridTempo[(size_t) k] : computeTempoAt (tick);
}

// Uses the tempo at the given tick for the whole span. The size is rounded first and the sign put
// back after, so early and late shifts of equal milliseconds match: 12 ms at 120 beats per minute
// and 480 ppq is 12 ticks, -12 ms is -12.
int64_t PerformanceContext::msToTicks (int64_t ms, int64_t tick) const
{
    if (ms == 0)
        return 0;
    const double ticks = std::floor ((double) tempoAt (tick) * (double) std::llabs (ms) * ppq / 60000.0 + 0.5);
    // A time other than zero moves by at least one tick, even where it would round to nothing.
    const auto magnitude = std::max<int64_t> (1, (int64_t) ticks);
    return ms < 0 ? -magnitude : magnitude;
}

// The tempo at the start serves the whole note, even if a change falls inside it: 480 ticks at 480
// ppq and 120 beats per minute last 0.5 s.
double PerformanceContext::noteSeconds (int64_t start, int64_t length) const
{
    return (double) length / std::max (1, ppq) * 60.0 / std::max (1, tempoAt (start));
}

int32_t PerformanceContext::computeDynamicsAt (int64_t tick) const
{
    // A negative bar becomes a huge unsigned number here, so it falls through to 0 like a bar past
    // the end.
    const auto bar = (size_t) barIndexAtTick (barMap, tick32 (tick));
    return bar < barDynamics.size() ? barDynamics[bar] : 0;
}

int32_t PerformanceContext::sectionDynamicsAt (int64_t tick) const
{
    const auto k = gridIndex (tick);
    return k >= 0 ? gridDynamics[(size_t) k] : computeDynamicsAt (tick);
}

int32_t PerformanceContext::sectionLevelAt (int64_t tick) const
{
    const auto bar = barIndexAtTick (barMap, tick32 (tick));
    return (size_t) bar < barLevels.size() ? barLevels[(size_t) bar] : sectionLevelAtBar (plan, bar);
}

double PerformanceContext::formIntensityAt (int64_t tick) const
{
    if (intensity.empty() || barMap.barStarts.empty())
        return 0.5;
    const auto b = barIndexAtTick (barMap, tick32 (tick));
    if ((size_t) b >= intensity.size())
        return intensity.back();
    const double c0 = intensity[(size_t) b];
    const double c1 = (size_t) b + 1 < intensity.size() ? intensity[(size_t) b + 1] : c0;
    // Intensity glides from one bar's value to the next: halfway through a bar between 0.4 and 0.8
    // it is 0.6. The last bar has no successor and stays level.
    const double f =
        std::clamp ((double) (tick - barStartTick (barMap, b)) / std::max (1, barLengthAt (barMap, b)), 0.0, 1.0);
    return c0 + f * (c1 - c0);
}

const PhraseArc* PerformanceContext::arcAt (int64_t tick) const
{
    // Finds the last arc starting at or before the tick. An arc excludes its end, so the tick
    // where two phrases meet belongs to the later one.
    const auto after =
        std::upper_bound (arcs.begin(), arcs.end(), tick, [] (int64_t t, const PhraseArc& a) { return t < a.start; });
    if (after == arcs.begin())
        return nullptr;
    const auto& arc = *(after - 1);
    return tick < arc.end ? &arc : nullptr;
}

// Two half cosines joined at the peak: 0 at the phrase start, 0.5 halfway up, 1 at the peak and
// back towards 0 at the end. Outside the arcs it is 0.
double PerformanceContext::phraseArcAt (int64_t tick) const
{
    const auto* arc = arcAt (tick);
    if (arc == nullptr)
        return 0.0;
    constexpr double pi = std::numbers::pi;
    if (tick <= arc->peak)
        return 0.5 - 0.5 * std::cos (pi * (double) (tick - arc->start) /
                                     (double) std::max<int64_t> (1, arc->peak - arc->start));
    return 0.5 +
           0.5 * std::cos (pi * (double) (tick - arc->peak) / (double) std::max<int64_t> (1, arc->end - arc->peak));
}

double PerformanceContext::computeIntensityAt (int64_t tick) const
{
    // The phrase moves the form's intensity by -0.06 at its edges and +0.10 at its peak, so 0.5
    // ranges from 0.44 to 0.60.
    return std::clamp (formIntensityAt (tick) - 0.06 + 0.16 * phraseArcAt (tick), 0.0, 1.0);
}

double PerformanceContext::intensityAt (int64_t tick) const
{
    const auto k = gridIndex (tick);
    return k >= 0 ? gridIntensity[(size_t) k] : computeIntensityAt (tick);
}

double PerformanceContext::dynamicLevelAt (int64_t tick) const
{
    const auto marking = sectionDynamicsAt (tick);
    // Markings 1 to 6 are spread evenly over 0 to 1, so 3 gives 0.4; without a marking the
    // intensity stands in.
    return marking > 0 ? (std::min (marking, 6) - 1) / 5.0 : intensityAt (tick);
}

bool PerformanceContext::nearSectionEnd (int64_t tick) const
{
    const int64_t reach = std::max (1, barLengthAt (barMap, barIndexAtTick (barMap, tick32 (tick))) / 8);
    // This is the first end at or after the tick, so the nearest end is either this one or the one
    // before it. In a bar of 1920 ticks, less than 240 counts as near.
    const auto at = std::lower_bound (sectionEnds.begin(), sectionEnds.end(), tick);
    if (at != sectionEnds.end() && *at - tick < reach)
        return true;
    return at != sectionEnds.begin() && tick - *(at - 1) < reach;
}

bool PerformanceContext::atPhraseOrSectionEnd (int64_t tick) const
{
    const int64_t reach = std::max (1, ppq / 4);
    // The search relies on arc ends ascending, as setPhraseArcs builds them. Unlike at section
    // ends, a distance equal to the reach still counts.
    const auto at =
        std::lower_bound (arcs.begin(), arcs.end(), tick, [] (const PhraseArc& a, int64_t t) { return a.end < t; });
    if (at != arcs.end() && at->end - tick <= reach)
        return true;
    if (at != arcs.begin() && tick - (at - 1)->end <= reach)
        return true;
    return nearSectionEnd (tick);
}

// On the grid, sin(a + b) = sin a cos b + cos a sin b spares a sine per call. sinPhase and
// cosPhase therefore have to be the sine and cosine of phase, or the two branches give different
// waves.
double PerformanceContext::driftWave (int period, int64_t tick, double phase, double sinPhase, double cosPhase) const
{
    const auto k = gridIndex (tick);
    if (k < 0)
        return std::sin (driftAngle (period, tick, ppq) + phase);
    return gridDriftSin[period][(size_t) k] * cosPhase + gridDriftCos[period][(size_t) k] * sinPhase;
}

int32_t PerformanceContext::denominatorAt (int64_t tick) const
{
    int32_t den = denominator;
    for (const auto& s : timeline.sectionTimes)
    {
        // Stopping at the first later section relies on sections in tick order. Before the first
        // one, the denominator given at build time applies.
        if (s.startTick > tick)
            break;
        den = s.meterDen;
    }
    return den;
}
