#pragma once

#include <cstdint>
#include <vector>

struct BarMap
{
    std::vector<int32_t> barStarts;
    std::vector<int32_t> barLengths;

    bool operator== (const BarMap&) const = default;
};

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
