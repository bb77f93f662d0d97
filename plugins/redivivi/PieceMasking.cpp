/*
 * Judges how much of each track is heard over everything else and tallies it by track and bar.
 * gatherMeterBandRecords turns live meter slots into band powers per track,
 * analyseMaskingSixteenth weighs each track against the spread power of the rest, and the summary
 * functions only read the tallies. These grow from call to call until resetPieceAnalysis. Bands
 * are added as powers and turned into dB only for comparison, with the listening level as an
 * offset.
 */
#include "plugins/redivivi/PieceMasking.h"

#include "balance/libbase/MeterBlockAccess.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<double, levelBandCount> thresholdInQuiet = { 68.7, 59.5, 51.1, 44.0, 37.5, 31.5, 26.5,
                                                                  22.1, 17.9, 14.4, 11.4, 8.6,  6.2,  4.4,
                                                                  3.0,  2.2,  2.4,  3.5,  1.7,  -1.3, -4.2,
                                                                  -6.0, -5.4, -1.5, 6.0,  12.6, 13.9, 12.3 };
// A summed band power of 1e-7 is -70 dB.
constexpr double soundingFloor = 1e-7;

// Weights of band j on band i, index (i - j + 27); 0 past 40 dB.
const std::array<double, 2 * levelBandCount - 1>& spreadWeights()
{
    static const auto weights = []
    {
        std::array<double, 2 * levelBandCount - 1> w{};
        for (int d = -(levelBandCount - 1); d < levelBandCount; ++d)
        {
            // Two bands above the masker lose 10 dB, weight 0.1; two below lose 24 dB, about
            // 0.004. The 40 dB limit leaves a reach of eight bands up and three down.
            const double a = d >= 0 ? 5.0 * d : 12.0 * -d;
            w[(size_t) (d + levelBandCount - 1)] = a > 40.0 ? 0.0 : std::pow (10.0, -a / 10.0);
        }
        return w;
    }();
    return weights;
}

double bandSum (const TrackBands& bands)
{
    double sum = 0.0;
    for (double v : bands)
        sum += v;
    return sum;
}

// The key with the most hits, the smallest on ties; -1 when none.
int mostHits (const std::map<int, int>& hits)
{
    // A result of -1 can also be a winning key: analyseMaskingSixteenth counts hits under -1 where
    // no single masker stands out.
    int best = -1, count = 0;
    for (const auto& [key, n] : hits)
        if (n > count)
        {
            best = key;
            count = n;
        }
    return best;
}

double db (double power)
{
    // The floor turns zero power into -200 dB instead of minus infinity.
    return 10.0 * std::log10 (std::max (power, 1e-20));
}
} // namespace

TrackBands spreadMasker (const TrackBands& m)
{
    const auto& w = spreadWeights();
    TrackBands s{};
    for (int i = 0; i < levelBandCount; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < levelBandCount; ++j)
            sum += m[(size_t) j] * w[(size_t) (i - j + levelBandCount - 1)];
        s[(size_t) i] = sum;
    }
    return s;
}

// Averages the audible share of the bands above the threshold in quiet, weighted by how far they
// rise over it. total is the sum of the weights, so 0 means nothing would be heard even alone.
AudibilityResult audibleShareSpread (const TrackBands& t, const TrackBands& s, double level)
{
    AudibilityResult r;
    double sum = 0.0, worst = -1.0;
    for (int i = 0; i < levelBandCount; ++i)
    {
        const double lt = db (t[(size_t) i]) + level;
        const double d = lt - thresholdInQuiet[(size_t) i];
        if (d <= 0.0)
            continue;
        // The weight grows faster than the level: 10 dB over the threshold gives about 0.7, 30 dB
        // about 3.9, so strong bands decide the share.
        const double w = std::pow (10.0, 0.023 * d) - 1.0;
        const double lm = db (s[(size_t) i]) + level;
        // Fully heard when level with the spread masker, lost at 10 dB below it; 5 dB below gives
        // 0.5.
        const double share = std::clamp ((lt - (lm - 10.0)) / 10.0, 0.0, 1.0);
        r.total += w;
        sum += share * w;
        // Starting from -1 lets the first band over the threshold in even when nothing is lost, so
        // worstBand stays -1 only if no band passes.
        if ((1.0 - share) * w > worst)
        {
            worst = (1.0 - share) * w;
            r.worstBand = i;
        }
    }
    r.share = r.total > 0.0 ? sum / r.total : 0.0;
    return r;
}

AudibilityResult audibleShare (const TrackBands& t, const TrackBands& m, double level)
{
    return audibleShareSpread (t, spreadMasker (m), level);
}

// Raises the track alone against an unchanged masker; heard means a share of at least one half.
bool audibleWithGain (const TrackBands& t, const TrackBands& spread, double level, double gainDb)
{
    TrackBands raised = t;
    const double f = std::pow (10.0, gainDb / 10.0);
    for (auto& v : raised)
        v *= f;
    return audibleShareSpread (raised, spread, level).share >= 0.5;
}

void analyseMaskingSixteenth (PieceAnalysis& a, int bar, const MixBands& mix, const std::vector<MeteredTrack>& tracks,
                              double level, bool lowVolumeTest)
{
    a.sixteenthsSeen += 1;
    std::vector<double> sums;
    sums.reserve (tracks.size());
    int soundingTracks = 0;
    for (const auto& t : tracks)
    {
        sums.push_back (bandSum (t.bands));
        if (sums.back() >= soundingFloor)
            ++soundingTracks;
    }
    // Mud sums take only sixteenths with six or more sounding tracks, but then add every track,
    // also those under the floor.
    if (soundingTracks > 5)
    {
        a.mudCount += 1;
        for (int i = 0; i < levelBandCount; ++i)
            a.mudMixSums[(size_t) i] += mix[(size_t) i];
        for (const auto& t : tracks)
        {
            auto& s = a.mudTrackSums[t.track];
            for (int i = 0; i < levelBandCount; ++i)
                s[(size_t) i] += t.bands[(size_t) i];
        }
    }

    TrackBands all{};
    for (const auto& t : tracks)
        for (int i = 0; i < levelBandCount; ++i)
            all[(size_t) i] += t.bands[(size_t) i];

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        if (sums[k] < soundingFloor)
            continue;
        const auto& t = tracks[k];
        TrackBands masker{};
        for (int i = 0; i < levelBandCount; ++i)
        {
            // The rest of the sound is estimated twice, from the other tracks and from the mix
            // less this track, and the larger counts. With tracks summing to 5, this one at 2 and
            // the mix at 4, the masker is 3, not 2.
            const double others = all[(size_t) i] - t.bands[(size_t) i];
            masker[(size_t) i] = std::max (others, (double) mix[(size_t) i] - t.bands[(size_t) i]);
        }
        const auto spread = spreadMasker (masker);
        const auto r = audibleShareSpread (t.bands, spread, level);
        // Too faint to judge, so neither sounding nor masked. A lone band must be about 13 dB over
        // the threshold in quiet to reach 1.
        if (r.total < 1.0)
            continue;
        auto& tm = a.tracks[t.track];
        auto& bm = tm.bars[bar];
        bm.bar = bar;
        tm.sounding += 1;
        bm.sounding += 1;
        if (a.lowestBar == -1 || bar < a.lowestBar)
            a.lowestBar = bar;
        if (r.share >= 0.5)
        {
            if (lowVolumeTest)
            {
                // The lower level moves track and masker together, so only the threshold in quiet
                // can change the outcome. Sixteenths already masked at the normal level are not
                // tested.
                const auto quiet = audibleShareSpread (t.bands, spread, level - 20.0);
                if (quiet.total < 1.0 || quiet.share < 0.5)
                    tm.lowVolumeLosses += 1;
            }
            continue;
        }
        tm.masked += 1;
        bm.masked += 1;
        // 24 dB is both the search limit and the value kept when even that is not enough.
        double rise = 24.0;
        if (audibleWithGain (t.bands, spread, level, 24.0))
        {
            double low = 0.0, high = 24.0;
            // high is heard at every step and low is the untested 0 or a failed gain. Twelve
            // halvings narrow 24 dB to about 0.006, and high is the one returned.
            for (int step = 0; step < 12; ++step)
            {
                const double mid = (low + high) / 2.0;
                if (audibleWithGain (t.bands, spread, level, mid))
                    high = mid;
                else
                    low = mid;
            }
            rise = high;
        }
        // A bar keeps the largest rise any of its masked sixteenths needed.
        bm.neededRise = std::max (bm.neededRise, rise);
        if (r.worstBand >= 0)
        {
            const auto w = (size_t) r.worstBand;
            tm.worstBandHits[w] += 1.0;
            int maskerTrack = -1;
            double strongest = 0.0;
            for (size_t o = 0; o < tracks.size(); ++o)
                if (o != k && tracks[o].bands[w] > strongest)
                {
                    strongest = tracks[o].bands[w];
                    maskerTrack = tracks[o].track;
                }
            // The strongest other track must hold a quarter of the masker's power in this band:
            // with a masker of 8, a track at 1.5 is not blamed and the hit goes to -1.
            if (maskerTrack >= 0 && strongest < 0.25 * masker[w])
                maskerTrack = -1;
            tm.maskerHits[maskerTrack] += 1;
            bm.maskerHits[maskerTrack] += 1;
        }
        // Kept sorted and free of repeats even when bars come out of order, since pieceSummaryRows
        // joins neighbours in one pass.
        const auto at = std::lower_bound (tm.maskedBars.begin(), tm.maskedBars.end(), bar);
        if (at == tm.maskedBars.end() || *at != bar)
            tm.maskedBars.insert (at, bar);
    }
}

std::vector<MeteredTrack> gatherMeterBandRecords (const SharedMeterBlock& block, int64_t sixteenth, uint32_t now)
{
    std::vector<MeteredTrack> list;
    // Checked before the cast to 32 bits below, which would otherwise change a larger number.
    if (sixteenth < 0 || sixteenth > INT32_MAX)
        return list;
    for (int s = 0; s < meterSlotCount; ++s)
    {
        if (!isSlotLive (block, s, now))
            continue;
        const auto& slot = *meterSlot (block, s);
        const auto reading = readMeterSlot (slot);
        const int track = reading.track;
        if (track < 0 || track % meterPartCount == 16)
            continue;
        BandValues values{};
        if (!readBandRecord (slot, (int32_t) sixteenth, values))
            continue;
        double factor = 1.0;
        const auto measured = readTrackMixMeasurement (block, track);
        // Scales the record by the gap between the level measured in the mix and the one expected
        // from calibration plus gain. With calibration -20, gain -3 and -25 measured, the gap is
        // -2 dB and the factor 0.63. Without a valid measurement the factor stays 1.
        if (measured.lufsValid && reading.identifiedTrack == track && reading.calibrationLufs > -200.0f)
        {
            const double g = measured.gainValid ? measured.gainAtMeasurementDb : reading.gainDb;
            const double d = std::clamp ((double) measured.lufs - ((double) reading.calibrationLufs + g), -24.0, 24.0);
            factor = std::pow (10.0, d / 10.0);
        }
        // Slots reporting the same track are merged by adding their powers, so each track appears
        // once in the list.
        auto entry =
            std::find_if (list.begin(), list.end(), [track] (const MeteredTrack& m) { return m.track == track; });
        if (entry == list.end())
        {
            list.push_back ({ track, {} });
            // push_back may move the storage, so the iterator is taken anew.
            entry = list.end() - 1;
        }
        for (int i = 0; i < levelBandCount; ++i)
            entry->bands[(size_t) i] += factor * values[(size_t) i];
    }
    return list;
}

std::vector<PieceRow> pieceSummaryRows (const PieceAnalysis& a)
{
    std::vector<PieceRow> rows;
    for (const auto& [track, tm] : a.tracks)
    {
        PieceRow row;
        row.track = track;
        row.sounding = tm.sounding;
        row.masked = tm.masked;
        row.lowVolumeLosses = tm.lowVolumeLosses;
        double most = 0.0;
        // On ties the lowest band stays; a track that was never masked keeps -1.
        for (int i = 0; i < levelBandCount; ++i)
            if (tm.worstBandHits[(size_t) i] > most)
            {
                most = tm.worstBandHits[(size_t) i];
                row.worstBand = i;
            }
        row.mainMasker = mostHits (tm.maskerHits);
        // Bars 3, 4, 5 and 7 become the ranges 3 to 5 and 7 to 7.
        for (int bar : tm.maskedBars)
            if (!row.maskedBarRanges.empty() && bar <= row.maskedBarRanges.back().second + 1)
                row.maskedBarRanges.back().second = std::max (row.maskedBarRanges.back().second, bar);
            else
                row.maskedBarRanges.push_back ({ bar, bar });
        rows.push_back (std::move (row));
    }
    const auto share = [] (const PieceRow& r) { return r.sounding > 0 ? (double) r.masked / r.sounding : 0.0; };
    // The most masked share comes first; the stable sort leaves equal shares in ascending track
    // order, as the map gave them.
    std::stable_sort (rows.begin(), rows.end(),
                      [&] (const PieceRow& x, const PieceRow& y) { return share (x) > share (y); });
    return rows;
}

std::vector<TrackBarRecord> trackBarRecords (const PieceAnalysis& a, int track)
{
    std::vector<TrackBarRecord> out;
    const auto found = a.tracks.find (track);
    // An unknown track gives an empty list; looking it up with find adds no entry.
    if (found == a.tracks.end())
        return out;
    for (const auto& [bar, bm] : found->second.bars)
        out.push_back ({ bar, bm.sounding, bm.masked, bm.neededRise, mostHits (bm.maskerHits) });
    return out;
}

std::vector<int> analysedTracks (const PieceAnalysis& a)
{
    std::vector<int> out;
    for (const auto& entry : a.tracks)
        out.push_back (entry.first);
    return out;
}

void resetPieceAnalysis (PieceAnalysis& a)
{
    a.tracks.clear();
    a.mudTrackSums.clear();
    a.mudMixSums = {};
    a.sixteenthsSeen = 0;
    a.lowestBar = -1;
    // Has to be cleared along with the mud sums, as pieceMudSummary goes by this count to tell
    // whether they hold anything.
    a.mudCount = 0;
}

std::string formatBarRanges (const std::vector<std::pair<int, int>>& ranges)
{
    std::string text;
    for (const auto& [first, last] : ranges)
    {
        if (!text.empty())
            text += ", ";
        text += std::to_string (first);
        if (last != first)
            text += "-" + std::to_string (last);
    }
    return text;
}
