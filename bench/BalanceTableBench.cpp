/*
 * Times buildBalanceTable at its two extremes: a shared meter block with each slot claimed and
 * filled, and no block at all. The block is filled once, outside the timed loop, through the same
 * shared stores and heartbeats that the table's freshness depends on. Only the heartbeats are
 * renewed per iteration, so the full case includes their small cost.
 */
#include "balance/BalanceTable.h"
#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"
#include "model/libbase/PartCatalogue.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Every slot live and measured, spectra and attacks included, and the mix
// measured for every track: the most a refresh of the table ever reads.
std::unique_ptr<SharedMeterBlock> busyBlock()
{
    // One timestamp serves the claims, the slot heartbeats and the analysis heartbeat, so the
    // whole block starts out equally fresh.
    auto block = std::make_unique<SharedMeterBlock>();
    const uint32_t now = nowMillis();
    for (int s = 0; s < meterSlotCount; ++s)
    {
        const int slot = claimMeterSlot (*block, now);
        auto& m = block->slots[(size_t) slot];
        // Tracks wrap round: with more slots than tracks, slot trackCount reports track 0 again,
        // so several meters share a track.
        sharedStore (m.track, (int32_t) (s % trackCount));
        sharedStore (m.identifiedTrack, (int32_t) (s % trackCount));
        // Cycles through states 0 to 5, while the line below gives levels from -20 down to -26
        // LUFS.
        sharedStore (m.calibrationState, (int32_t) (s % 6));
        sharedStore (m.calibrationLufs, -20.0f - (float) (s % 7));
        sharedStore (m.loudnessLufs, -18.0f);
        for (auto& band : m.spectrumDb)
            sharedStore (band, -30.0f);
        sharedStore (m.spectrumValid, 1);
        sharedStore (m.attackMs, 40.0f + (float) (s % 9));
        sharedStore (m.attackValid, 1);
        writeSlotHeartbeat (*block, slot, now);
    }
    auto& a = block->analysis;
    for (int t = 0; t < trackCount; ++t)
    {
        sharedStore (a.trackLufs[(size_t) t], -22.0f);
        sharedStore (a.trackPhons[(size_t) t], 60.0f);
        sharedStore (a.trackLufsValid[(size_t) t], 1);
        sharedStore (a.gainAtMeasurementDb[(size_t) t], 0.0f);
        sharedStore (a.gainAtMeasurementValid[(size_t) t], 1);
    }
    writeAnalysisHeartbeat (*block, now, true);
    return block;
}

void BM_BalanceTableFullBlock (benchmark::State& state)
{
    auto block = busyBlock();
    CantabelProcessor p;
    {
        // The lock is held only while the settings change and is released before timing starts.
        const StateLock::Scoped lock (p.stateLock);
        p.bounce.escenarioSala = true;
        p.bounce.adelantar = true;
    }
    for (auto _ : state)
    {
        // Heartbeats age; keep every slot live as its meter would.
        const uint32_t now = nowMillis();
        for (int s = 0; s < meterSlotCount; ++s)
            writeSlotHeartbeat (*block, s, now);
        auto table = buildBalanceTable (p, block.get());
        benchmark::DoNotOptimize (table.snapshot);
    }
}
BENCHMARK (BM_BalanceTableFullBlock)->Unit (benchmark::kMicrosecond);

void BM_BalanceTableNoMeters (benchmark::State& state)
{
    CantabelProcessor p;
    for (auto _ : state)
    {
        // With a null block no meter data can be read, which leaves the table's fixed cost to set
        // beside the full case.
        auto table = buildBalanceTable (p, nullptr);
        benchmark::DoNotOptimize (table.snapshot);
    }
}
BENCHMARK (BM_BalanceTableNoMeters)->Unit (benchmark::kMicrosecond);
} // namespace
