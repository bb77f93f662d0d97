#pragma once

#include "plugins/dsp/ThirdOctaveBank.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SharedMeterBlock;

// Sixteenth by sixteenth, which metered parts are still heard in the mix:
// masked share, band, masker, bars, the level they would need and whether
// they are lost 20 dB lower. Message thread only.

using MixBands = std::array<float, levelBandCount>;
using TrackBands = std::array<double, levelBandCount>;

struct SixteenthBands
{
    int64_t sixteenth = -1;
    int bar = 1;
    MixBands bands{};
};

struct MeteredTrack
{
    int track = 0;
    TrackBands bands{};
};

struct AudibilityResult
{
    double share = 0.0;
    double total = 0.0;
    int worstBand = -1;
};

struct BarMasking
{
    int bar = 0;
    int sounding = 0;
    int masked = 0;
    double neededRise = 0.0;
    std::map<int, int> maskerHits;
};

struct TrackMasking
{
    int sounding = 0;
    int masked = 0;
    int lowVolumeLosses = 0;
    std::array<double, levelBandCount> worstBandHits{};
    std::map<int, int> maskerHits;
    std::vector<int> maskedBars;
    std::map<int, BarMasking> bars;
};

struct PieceAnalysis
{
    std::map<int, TrackMasking> tracks;
    int sixteenthsSeen = 0;
    int lowestBar = -1;
    TrackBands mudMixSums{};
    std::map<int, TrackBands> mudTrackSums;
    int mudCount = 0;
};

struct PieceRow
{
    int track = 0;
    int sounding = 0;
    int masked = 0;
    int lowVolumeLosses = 0;
    int worstBand = -1;
    int mainMasker = -1;
    std::vector<std::pair<int, int>> maskedBarRanges;
};

struct TrackBarRecord
{
    int bar = 0;
    int sounding = 0;
    int masked = 0;
    double neededRise = 0.0;
    int mainMasker = -1;
};

// The masker spread over the bands, 5 dB a band upwards and 12 dB downwards.
TrackBands spreadMasker (const TrackBands& masker);
AudibilityResult audibleShare (const TrackBands& track, const TrackBands& masker, double level);
// The same with an already spread masker.
AudibilityResult audibleShareSpread (const TrackBands& track, const TrackBands& spread, double level);
bool audibleWithGain (const TrackBands& track, const TrackBands& spread, double level, double gainDb);

void analyseMaskingSixteenth (PieceAnalysis& analysis, int bar, const MixBands& mix,
                              const std::vector<MeteredTrack>& tracks, double level, bool lowVolumeTest);
// The meters' band records of one sixteenth, brought to the level at which
// each track reaches the mix.
std::vector<MeteredTrack> gatherMeterBandRecords (const SharedMeterBlock& block, int64_t sixteenth, uint32_t now);

std::vector<PieceRow> pieceSummaryRows (const PieceAnalysis& analysis);
std::vector<TrackBarRecord> trackBarRecords (const PieceAnalysis& analysis, int track);
std::vector<int> analysedTracks (const PieceAnalysis& analysis);
void resetPieceAnalysis (PieceAnalysis& analysis);
// "3-5, 7, 9".
std::string formatBarRanges (const std::vector<std::pair<int, int>>& ranges);
