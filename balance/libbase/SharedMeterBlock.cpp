/*
 * Opens the user's block of shared memory and manages who owns each meter slot in it. Opening runs
 * from the system name through the mapping to a check of the magic, and only then is an address
 * handed out. A slot is held through two words, inUse and heartbeat, and compare-exchange on them
 * settles races between processes without a lock. An owner claims a slot, keeps writing its
 * heartbeat and releases it at the end. The caller passes the time in as now, which has to come
 * from nowMillis, because heartbeats of different processes are compared on that one clock.
 */
#include "balance/libbase/SharedMeterBlock.h"

#include <cstdlib>
#include <mutex>
#include <time.h>
#include <vector>

namespace
{
// What a new owner finds: no track, no readings, nothing valid.
void readyForNewOwner (MeterSlot& slot) noexcept
{
    // Spectrum, library image and attack values stay as the last owner left them; their valid
    // flags at 0 tell readers to ignore them.
    sharedStore (slot.track, -1);
    sharedStore (slot.identifiedTrack, -1);
    sharedStore (slot.calibrationLufs, -1000.0f);
    sharedStore (slot.loudnessLufs, -200.0f);
    sharedStore (slot.gainDb, 0.0f);
    sharedStore (slot.calibrationState, 0);
    sharedStore (slot.spectrumValid, 0);
    sharedStore (slot.libraryImageValid, 0);
    sharedStore (slot.attackValid, 0);
}
} // namespace

std::string sharedBlockName()
{
    return "CantabelRuduvuzes13";
}

std::string sharedBlockSystemName()
{
#if CANTABEL_TEST_HOOKS
    // Parallel test processes each get a block of their own (their peers inherit the name), so one
    // test's live meter never changes what another test exports.
    if (const char* name = std::getenv ("CANTABEL_TEST_METER_BLOCK"); name != nullptr && *name != 0)
        return platform::perUserSharedMemoryName (name);
#endif
    return platform::perUserSharedMemoryName (sharedBlockName());
}

uint32_t nowMillis()
{
    timespec now{};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and cut to 32 afterwards. At 5,000,000 s it is 5,000,000,000 ms,
    // which is returned as 705,032,704.
    const auto millis = (uint64_t) now.tv_sec * 1000u + (uint64_t) now.tv_nsec / 1000000u;
    return (uint32_t) millis;
}

MeterBlockMapping MeterBlockMapping::open (const std::string& systemName)
{
    MeterBlockMapping result;
    result.memory = platform::SharedMemory::open (systemName, sharedMeterBlockSize);
    if (!result.memory.isOpen())
        return result;

    auto* block = static_cast<SharedMeterBlock*> (result.memory.data());
    // Only the first opener of a zeroed block writes the magic.
    sharedCompareExchange (block->header.magic, 0u, sharedMeterBlockMagic);
    if (sharedLoad (block->header.magic) != sharedMeterBlockMagic)
    {
        result.memory.close();
        result.foreignMagic = true;
        return result;
    }
    result.address = block;
    return result;
}

SharedMeterBlock* createSharedMeterBlock()
{
    auto mapping = MeterBlockMapping::open (sharedBlockSystemName());
    auto* block = mapping.block();
    if (block == nullptr)
        return nullptr;
    // Never freed, not even at exit: plug-in threads may touch the block
    // until the process is gone.
    static std::mutex keptLock;
    // Held through a pointer that is never deleted, since a static vector would be destroyed at
    // exit together with its mappings.
    static auto* kept = new std::vector<MeterBlockMapping>();
    std::lock_guard<std::mutex> guard (keptLock);
    kept->push_back (std::move (mapping));
    return block;
}

SharedMeterBlock* openSharedMeterBlock()
{
    static std::once_flag once;
    static SharedMeterBlock* block = nullptr;
    std::call_once (once, [] { block = createSharedMeterBlock(); });
    return block;
}

MeterSlot* meterSlot (SharedMeterBlock& block, int slot) noexcept
{
    return slot >= 0 && slot < meterSlotCount ? &block.slots[(std::size_t) slot] : nullptr;
}

const MeterSlot* meterSlot (const SharedMeterBlock& block, int slot) noexcept
{
    return slot >= 0 && slot < meterSlotCount ? &block.slots[(std::size_t) slot] : nullptr;
}

bool isSlotLive (const SharedMeterBlock& block, int slot, uint32_t now) noexcept
{
    const auto* s = meterSlot (block, slot);
    // The unsigned difference survives the wrap of the clock: a heartbeat of 4294967000 seen at
    // 500 is 796 ms old, so the slot is live.
    return s != nullptr && sharedLoad (s->inUse) != 0 && heartbeatIsFresh (sharedLoad (s->heartbeat), now);
}

bool anySlotLive (const SharedMeterBlock& block, uint32_t now) noexcept
{
    for (int s = 0; s < meterSlotCount; ++s)
        if (isSlotLive (block, s, now))
            return true;
    return false;
}

bool isAnalysisLive (const SharedMeterBlock& block, uint32_t now) noexcept
{
    return heartbeatIsFresh (sharedLoad (block.analysis.heartbeat), now);
}

int claimMeterSlot (SharedMeterBlock& block, uint32_t now) noexcept
{
    for (int s = 0; s < meterSlotCount; ++s)
    {
        auto& slot = block.slots[(std::size_t) s];
        // Only one claimant can turn a 0 into 1, so two meters starting together get different
        // slots.
        if (sharedCompareExchange (slot.inUse, 0, 1))
        {
            sharedStore (slot.heartbeat, now);
            readyForNewOwner (slot);
            return s;
        }
    }

    // All taken: a slot silent for 30 s belongs to a meter that is gone.
    for (int s = 0; s < meterSlotCount; ++s)
    {
        auto& slot = block.slots[(std::size_t) s];
        if (sharedLoad (slot.inUse) == 0)
            continue; // freed meanwhile: nobody's to take over
        const uint32_t heartbeat = sharedLoad (slot.heartbeat);
        // inUse is already 1 here, so the exchange is on the heartbeat. If the old owner beats
        // again or another claimant gets in first, the word has changed, the exchange fails and
        // the search moves on. An age of exactly 30000 ms is not enough; 30001 is.
        if ((uint32_t) (now - heartbeat) > meterStealMillis && sharedCompareExchange (slot.heartbeat, heartbeat, now))
        {
            readyForNewOwner (slot);
            return s;
        }
    }
    return -1;
}

void releaseMeterSlot (SharedMeterBlock& block, int slot) noexcept
{
    auto* s = meterSlot (block, slot);
    if (s == nullptr)
        return;
    sharedStore (s->track, -1);
    sharedStore (s->identifiedTrack, -1);
    sharedStore (s->spectrumValid, 0);
    sharedStore (s->libraryImageValid, 0);
    sharedStore (s->attackValid, 0);
    // Freed any earlier, the slot could be claimed by another meter whose fresh track and flags
    // the stores above would then wipe.
    sharedStore (s->inUse, 0);
}

void writeSlotHeartbeat (SharedMeterBlock& block, int slot, uint32_t now) noexcept
{
    if (auto* s = meterSlot (block, slot))
        sharedStore (s->heartbeat, now);
}

void writeAnalysisHeartbeat (SharedMeterBlock& block, uint32_t now, bool pieceAnalysisOn) noexcept
{
    sharedStore (block.analysis.heartbeat, now);
    sharedStore (block.analysis.pieceAnalysisOn, pieceAnalysisOn ? 1 : 0);
}
