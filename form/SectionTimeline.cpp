/*
 * Turns a form plan into section start ticks, tempos, a closing ritardando and playing time.
 * buildSectionTimeline lays the sections end to end, then adds the ritardando points, and
 * integrates the seconds last because that step reads both lists. The tempo queries share
 * tempoInForce, which looks up the section tempo and the ritardando multiplier separately. Tempo
 * changes only at a section start or a ritardando point, which lets tickToSeconds sum spans of
 * constant tempo.
 */
#include "form/SectionTimeline.h"

#include "form/Metre.h"
#include "model/MusicArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Pins a 64-bit total at the int32 limits, so that a very long piece stops at the maximum instead
// of wrapping to a negative tick.
int32_t saturated (int64_t v)
{
    return (int32_t) std::clamp<int64_t> (v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Automatic tempo factor per section: climbs towards +12 % by at most 5 % a
// section; the last one falls back 4 %, never below the base.
std::vector<double> tempoCurve (size_t count)
{
    // Five sections give 1.0, 1.03, 1.06, 1.09 and a last 0.96 * 1.09 = 1.0464. With three, the
    // middle target 1.06 is held to 1.05. The loop starts only at two or more sections, so n - 1
    // is never zero.
    std::vector<double> m (count, 1.0);
    const auto n = (double) count;
    for (size_t k = 1; k < count; ++k)
    {
        const auto previous = m[k - 1];
        const auto target = k + 1 == count ? std::max (0.96 * previous, 1.0) : 1.0 + 0.12 * (double) k / (n - 1.0);
        m[k] = std::clamp (target, 0.95 * previous, 1.05 * previous);
    }
    return m;
}

// The section's own tempo wins even in a fixed-tempo plan and skips the curve. Otherwise the base
// is scaled and rounded: 100 with factor 1.0464 gives 105. Each path stays within 40..240.
int32_t sectionTempo (const Section& section, const FormPlan& plan, int32_t baseTempo, double curve)
{
    if (section.tempo > 0)
        return std::clamp (section.tempo, 40, 240);
    if (plan.fixedTempo)
        return std::clamp (baseTempo, 40, 240);
    return (int32_t) std::lround (std::clamp ((double) baseTempo * curve, 40.0, 240.0));
}

// Needs totalBars already set: the four-bar minimum also keeps back() from being called on an
// empty list.
void addRitardando (SectionTimeline& timeline, const FormPlan& plan, int64_t pieceEnd)
{
    if (timeline.totalBars < 4 || plan.literal || (plan.endingKind != 0 && plan.endingKind != 3))
        return;

    const auto& last = timeline.sectionTimes.back();
    const bool twoBars = plan.endingKind == 0;
    // A one-bar last section slows over that bar alone, so the ritardando never reaches back into
    // the section before.
    const auto bars = std::min (twoBars ? 2 : 1, last.bars);
    const auto depth = twoBars ? 0.3 : 0.1;
    const auto length = (int64_t) bars * last.barTicks;
    const auto start = pieceEnd - length;
    const int64_t step = std::max (1, timeline.ppq);
    // One point per quarter note, and at least one. Two bars of 1920 ticks at 480 ppq give 8
    // points, with multipliers falling from 0.9625 to 0.7.
    const auto count = std::max<int64_t> (1, length / step);
    for (int64_t j = 0; j < count; ++j)
        timeline.ritardandoPoints.push_back (
            { saturated (start + j * step), 1.0 - (double) (j + 1) * depth / (double) count });
}

struct TempoInForce
{
    double sectionTempo = 100.0;
    double multiplier = 1.0;
};

// The last entry at or before the tick wins, so both lists must be in ascending tick order. A tick
// before the first section takes that section's tempo, and the final multiplier stays in force
// past the end.
TempoInForce tempoInForce (const SectionTimeline& timeline, double tick)
{
    TempoInForce t;
    if (!timeline.sectionTimes.empty())
    {
        t.sectionTempo = timeline.sectionTimes.front().tempo;
        for (const auto& s : timeline.sectionTimes)
            if ((double) s.startTick <= tick)
                t.sectionTempo = s.tempo;
    }
    for (const auto& p : timeline.ritardandoPoints)
        if ((double) p.tick <= tick)
            t.multiplier = p.multiplier;
    return t;
}

} // namespace

int64_t pieceEndTick (const SectionTimeline& timeline)
{
    if (timeline.sectionTimes.empty())
        return 0;
    const auto& last = timeline.sectionTimes.back();
    // Widened before multiplying, since bars times ticks can exceed 32 bits.
    return (int64_t) last.startTick + (int64_t) last.bars * last.barTicks;
}

SectionTimeline buildSectionTimeline (const FormPlan& plan, int32_t tempo, int32_t defaultNumerator,
                                      int32_t defaultDenominator, int32_t ppq, int32_t tonic, bool minor)
{
    SectionTimeline timeline;
    timeline.ppq = effectivePpq (ppq);
    if (plan.sections.empty())
        return timeline;

    const auto baseTempo = tempo > 0 ? tempo : 100;
    const auto piece = pieceMetre (defaultNumerator, defaultDenominator);
    const auto curve = tempoCurve (plan.sections.size());

    // The running sums stay 64-bit and are saturated only when stored, so a pinned value never
    // feeds the next section.
    int64_t start = 0;
    int64_t totalBars = 0;
    int64_t totalBeats = 0;
    for (size_t i = 0; i < plan.sections.size(); ++i)
    {
        const auto& section = plan.sections[i];
        const auto metre = sectionMetre (section, piece);

        SectionTime t;
        t.startTick = saturated (start);
        // A section with zero or negative bars still takes up one bar.
        t.bars = std::max (1, section.bars);
        t.barTicks = metreBarTicks (metre, timeline.ppq);
        // Beats here are whole quarter notes: 1440 ticks at 480 ppq count as 3, and a bar shorter
        // than a quarter counts as 1.
        t.beatsPerBar = std::max (1, t.barTicks / timeline.ppq);
        t.tempo = sectionTempo (section, plan, baseTempo, curve[i]);
        t.meterNum = metre.numerator;
        t.meterDen = metre.denominator;
        t.keyPitchClass = pc12 ((int64_t) tonic + section.keyOffset);
        t.minor = minor ? 1 : 0;
        timeline.sectionTimes.push_back (t);

        start += (int64_t) t.bars * t.barTicks;
        totalBars += t.bars;
        totalBeats += (int64_t) t.bars * t.beatsPerBar;
    }
    timeline.totalBars = saturated (totalBars);
    timeline.totalBeats = saturated (totalBeats);

    addRitardando (timeline, plan, start);
    timeline.totalSeconds = tickToSeconds (timeline, (double) start);
    return timeline;
}

int32_t tempoAtTick (const SectionTimeline& timeline, int32_t tick)
{
    const auto t = tempoInForce (timeline, (double) tick);
    return (int32_t) std::max (1L, std::lround (t.sectionTempo * t.multiplier));
}

double effectiveTempoAt (const SectionTimeline& timeline, double tick)
{
    const auto t = tempoInForce (timeline, tick);
    return t.sectionTempo * t.multiplier;
}

// At 100 BPM and 480 ppq, 1920 ticks are four quarters of 0.6 s, or 2.4 s. Ticks at or before the
// first breakpoint give 0.
double tickToSeconds (const SectionTimeline& timeline, double tick)
{
    if (timeline.sectionTimes.empty())
        return 0.0;

    const auto ppq = (double) effectivePpq (timeline.ppq);
    // Samples the tempo at the span's start, so a span must not cross a breakpoint. The floor of 1
    // BPM keeps the division finite.
    const auto spanSeconds = [&] (double from, double to)
    { return (to - from) / ppq * 60.0 / std::max (1.0, effectiveTempoAt (timeline, from)); };

    const auto end = (double) pieceEndTick (timeline);
    std::vector<double> breakpoints;
    breakpoints.reserve (timeline.sectionTimes.size() + timeline.ritardandoPoints.size() + 1);
    for (const auto& s : timeline.sectionTimes)
        breakpoints.push_back (s.startTick);
    for (const auto& p : timeline.ritardandoPoints)
        breakpoints.push_back (p.tick);
    breakpoints.push_back (end);
    // Ritardando points fall inside the last section and may coincide with its start; sorting
    // merges the two lists, and equal ticks only add spans of zero length.
    std::sort (breakpoints.begin(), breakpoints.end());

    double seconds = 0.0;
    for (size_t i = 0; i + 1 < breakpoints.size(); ++i)
    {
        const auto a = breakpoints[i];
        const auto b = breakpoints[i + 1];
        if (tick <= a)
            return seconds;
        seconds += spanSeconds (a, std::min (tick, b));
        if (tick <= b)
            return seconds;
    }
    // Past the end the tempo in force there goes on.
    if (tick > breakpoints.back())
        seconds += spanSeconds (breakpoints.back(), tick);
    return seconds;
}

double ticksPerSecondAt (const SectionTimeline& timeline, double tick)
{
    // At 120 BPM and 480 ppq this gives 960 ticks per second.
    return effectiveTempoAt (timeline, tick) * (double) effectivePpq (timeline.ppq) / 60.0;
}
