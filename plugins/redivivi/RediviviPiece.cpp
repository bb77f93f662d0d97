// The processor's share of the piece analysis: the ring of sixteenths the
// audio thread fills, the timer step that reads it, and the publication.
#include "plugins/redivivi/MudAnalysis.h"
#include "plugins/redivivi/RediviviProcessor.h"

#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"

#include <algorithm>
#include <cmath>

// Runs on the audio thread. It sums band energies until the play position enters another
// sixteenth, then puts the finished one in the ring for analysePieceStep.
void RediviviProcessor::accumulateSixteenthBands (const float* const* channels, int c, int n, double position, int bar,
                                                  bool playing)
{
    if (!pieceAnalysisOn.load() || !playing)
    {
        // Stopping or switching off drops the unfinished sixteenth: -1 keeps it from being written
        // when playback resumes.
        runningSixteenth = -1;
        return;
    }
    // Four sixteenths per quarter, so position 2.6 gives 10. A whole audio block counts towards
    // the sixteenth in which it starts.
    const auto s = (int64_t) std::floor (position * 4.0);
    if (s != runningSixteenth)
    {
        // Sixteenths before position zero are negative and are not written to the ring.
        if (runningSixteenth >= 0 && bandSamples > 0)
        {
            const int w = ringWriteCounter.load();
            // The mask replaces a modulo, which requires ringSize to be a power of two. The
            // counter itself keeps growing.
            auto& entry = ring[(size_t) (w & (ringSize - 1))];
            entry.sixteenth = runningSixteenth;
            entry.bar = runningBar;
            // The sums are weighted by block length, so dividing by samples and channels gives a
            // mean that does not depend on how the host cuts its blocks.
            const double scale = 1.0 / ((double) bandSamples * c);
            for (int i = 0; i < levelBandCount; ++i)
                entry.bands[(size_t) i] = (float) (bandSums[(size_t) i + 1] * scale);
            // Raised only after the entry is filled in, since the reader takes the counter as the
            // number of finished entries.
            ringWriteCounter.exchange (w + 1);
        }
        runningSixteenth = s;
        runningBar = bar;
        fillBandArray (bandSums);
        bandSamples = 0;
    }
    currentSixteenth.exchange (s);
    BandArray energies;
    thirdOctaveEnergies (bank, channels, c, n, energies);
    for (int k = 0; k < bankBandCount; ++k)
        bandSums[(size_t) k] += n * energies[(size_t) k];
    bandSamples += n;
}

void RediviviProcessor::analysePieceStep()
{
    auto* b = block();
    if (b == nullptr)
        return;
    const int written = ringWriteCounter.load();
    // If more entries were written than the ring holds, the oldest are gone, so reading resumes at
    // the oldest one left.
    if (written - ringReadCounter > ringSize)
        ringReadCounter = written - ringSize;
    const int64_t current = currentSixteenth.load();
    while (ringReadCounter < written)
    {
        const SixteenthBands entry = ring[(size_t) (ringReadCounter & (ringSize - 1))];
        // Overwritten while copied: the reader fell a whole ring behind.
        if (ringWriteCounter.load() - ringReadCounter > ringSize)
        {
            ++ringReadCounter;
            continue;
        }
        // An entry the play position is now before came from ahead of a jump
        // back: its meters have published, and waiting would hold every newer
        // sixteenth back until the position passed it again.
        const bool behindJump = entry.sixteenth >= current;
        // Gives the meters time to publish the same sixteenth. With the position at 20, entry 16
        // is analysed and entry 17 waits; breaking off keeps the order.
        if (entry.sixteenth > current - 4 && !behindJump)
            break;
        const auto tracks = gatherMeterBandRecords (*b, entry.sixteenth, nowMillis());
        // Without meter records the entry is used up but not analysed.
        if (!tracks.empty())
        {
            analyseMaskingSixteenth (analysis, entry.bar, entry.bands, tracks, listeningLevel.load(), true);
            meteredTracks = (int) tracks.size();
            newData = true;
        }
        ++ringReadCounter;
    }
    // The tick count advances only while unpublished data waits, so publishing happens at most
    // every tenth step.
    if (newData && ++tickCount >= 10)
    {
        publishPieceAnalysis();
        newData = false;
        tickCount = 0;
    }
}

void RediviviProcessor::restartPieceAnalysis()
{
    resetPieceAnalysis (analysis);
    meteredTracks = 0;
    // Published at once, so readers of the block do not keep the old result.
    publishPieceAnalysis();
}

void RediviviProcessor::publishPieceAnalysis()
{
    auto* b = block();
    if (b == nullptr)
        return;
    auto& a = b->analysis;
    // 255 marks a bar without data. All cells are cleared first, so bars absent from the current
    // analysis do not keep old shares.
    for (auto& row : a.maskedShare)
        for (auto& cell : row)
            sharedStore (cell, (uint8_t) 255, std::memory_order_relaxed);
    for (const int track : analysedTracks (analysis))
    {
        if (track < 0 || track >= trackCount)
            continue;
        for (const auto& r : trackBarRecords (analysis, track))
        {
            // Bars count from 1 but the arrays from 0. Requiring a positive sounding count also
            // protects the division below.
            if (r.bar < 1 || r.bar > analysisBarCount || r.sounding <= 0)
                continue;
            const auto t = (size_t) track, i = (size_t) (r.bar - 1);
            // Stored in half steps to fit a byte: 3.3 becomes 7. The limit of 254 leaves 255
            // unused.
            const long rise = std::lround (r.neededRise * 2.0);
            sharedStore (a.neededRise[t][i], (uint8_t) std::clamp<long> (rise, 0, 254), std::memory_order_relaxed);
            // Shifted by one so that -1, no single masker, becomes 0 and track 4 becomes 5.
            sharedStore (a.masker[t][i], (uint8_t) std::clamp (r.mainMasker + 1, 0, 254), std::memory_order_relaxed);
            const long share = std::lround ((double) r.masked / r.sounding * 100.0);
            sharedStore (a.maskedShare[t][i], (uint8_t) std::clamp<long> (share, 0, 100), std::memory_order_relaxed);
        }
    }
    sharedStore (a.lowestPieceBar, (int32_t) analysis.lowestBar);
    const auto mud = pieceMudSummary (analysis);
    // Tracks without a suggestion must read as zero, so all cuts are cleared before the current
    // ones are written.
    for (size_t t = 0; t < (size_t) trackCount; ++t)
    {
        sharedStore (a.mudCutHz[t], 0.0f);
        sharedStore (a.mudCutDb[t], 0.0f);
    }
    for (const auto& s : mud.suggestions)
        if (s.track >= 0 && s.track < trackCount)
        {
            sharedStore (a.mudCutHz[(size_t) s.track], (float) s.frequencyHz);
            sharedStore (a.mudCutDb[(size_t) s.track], (float) s.cutDb);
        }
    sharedStore (a.mudExcessDb, (float) mud.excessDb);
    sharedStore (a.mudSixteenths, (int32_t) mud.sixteenths);
    // Raised after all the values, as the sign that a new result is there.
    sharedIncrement (a.pieceCounter);
}
