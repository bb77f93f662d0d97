#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"

#include <cstdint>
#include <vector>

struct SectionTime
{
    int32_t startTick = 0;
    int32_t bars = 1;
    int32_t beatsPerBar = 4;
    int32_t barTicks = 1920;
    int32_t tempo = 112;
    int32_t meterNum = 4;
    int32_t meterDen = 4;
    int32_t keyPitchClass = 0;
    int32_t minor = 0;

    bool operator== (const SectionTime&) const = default;
};

// From this tick on the section tempo is multiplied by the multiplier.
struct RitardandoPoint
{
    int32_t tick = 0;
    double multiplier = 1.0;

    bool operator== (const RitardandoPoint&) const = default;
};

struct SectionTimeline
{
    std::vector<SectionTime> sectionTimes;
    std::vector<RitardandoPoint> ritardandoPoints;
    int32_t totalBars = 0;
    int32_t totalBeats = 0;
    double totalSeconds = 0.0;
    int32_t ppq = 480;

    bool operator== (const SectionTimeline&) const = default;
};

// Tempo <= 0 means 100, ppq <= 0 means 480; the piece's metre serves the
// sections that set none, normalised as pieceMetre does, so the timeline
// counts bars exactly as buildBarMap does.
SectionTimeline buildSectionTimeline (const FormPlan& plan, int32_t tempo, int32_t defaultNumerator,
                                      int32_t defaultDenominator, int32_t ppq, int32_t tonic, bool minor);

// The tick where the last section ends; 0 for an empty timeline.
int64_t pieceEndTick (const SectionTimeline& timeline);

// Whole BPM at a tick, ritardando included, at least 1.
int32_t tempoAtTick (const SectionTimeline& timeline, int32_t tick);
// The same at a fractional tick, unrounded. Allocates nothing: the audio
// thread advances playback with it.
double effectiveTempoAt (const SectionTimeline& timeline, double tick);

// Playing time up to a tick through every section tempo and the ritardando.
double tickToSeconds (const SectionTimeline& timeline, double tick);
double ticksPerSecondAt (const SectionTimeline& timeline, double tick);

// The span records belong to the part writer; only their number is needed here.
template <typename Span> int32_t sectionSpanCount (const std::vector<Span>& spans)
{
    return (int32_t) spans.size();
}
