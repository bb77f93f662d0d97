/*
 * Checks the life of a meter slot (claim, heartbeat, release, takeover) and how the block is
 * opened, shared and reset. The slot tests work on a fresh block and pass the time in as a number,
 * so ages of 30 seconds need no waiting. The mapping tests open real shared memory under a name of
 * their own. Two limits run through the slot tests: a slot is live below 3000 ms of age, and
 * another meter can take it above 30000 ms.
 */
#include "balance/libbase/SharedMeterBlock.h"

#include "FreshBlock.h"
#include "TestBlockName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

using cantabel::test::freshBlock;

namespace
{
// Needs a block without owners, since claims must come out as 0, 1, 2 and so on. All slots end up
// with the same heartbeat, which the ageing tests build on.
void claimAll (SharedMeterBlock& block, uint32_t now)
{
    for (int s = 0; s < meterSlotCount; ++s)
        ASSERT_EQ (claimMeterSlot (block, now), s);
}
} // namespace

TEST (SharedMeterBlock, BlockNameAndClock)
{
    EXPECT_EQ (sharedBlockName(), "CantabelRuduvuzes13");
    // The variable replaces the default name, so it is taken away for the check and put back
    // afterwards. Its value is copied into a string first, because the pointer from getenv need
    // not survive unsetenv.
    const std::string ownBlock = std::getenv ("CANTABEL_TEST_METER_BLOCK") != nullptr ? std::getenv ("CANTABEL_TEST_METER_BLOCK") : "";
    ::unsetenv ("CANTABEL_TEST_METER_BLOCK");
    EXPECT_EQ (sharedBlockSystemName(), "/CantabelRuduvuzes13-" + std::to_string (::geteuid()));
    if (!ownBlock.empty())
        ::setenv ("CANTABEL_TEST_METER_BLOCK", ownBlock.c_str(), 1);
    // Monotonic: a later reading never lies behind an earlier one.
    const uint32_t a = nowMillis();
    const uint32_t b = nowMillis();
    // Unsigned subtraction gives the right distance even if the counter wraps between the
    // readings. A clock that ran backwards would give a number near 4 billion and fail.
    EXPECT_LT ((uint32_t) (b - a), 1000u);
}

TEST (SharedMeterBlock, ClaimsTakeFreeSlotsInOrderAndReadyThem)
{
    auto block = freshBlock();
    // Leftovers of an earlier owner that a new owner must not trust.
    auto& slot5 = block->slots[5];
    slot5.track = 12;
    slot5.identifiedTrack = 13;
    slot5.calibrationState = 4;
    slot5.calibrationLufs = -18.0f;
    slot5.gainDb = 3.0f;
    slot5.spectrumValid = 1;
    slot5.attackValid = 1;
    slot5.libraryImageValid = 1;
    slot5.correctionCounter = 7;

    claimAll (*block, 1000);
    EXPECT_EQ (claimMeterSlot (*block, 1000), -1) << "a 129th meter gets no slot while all are live";

    EXPECT_EQ (slot5.inUse, 1);
    EXPECT_EQ (slot5.heartbeat, 1000u);
    EXPECT_EQ (slot5.track, -1);
    EXPECT_EQ (slot5.identifiedTrack, -1);
    EXPECT_EQ (slot5.calibrationState, 0);
    EXPECT_EQ (slot5.calibrationLufs, -1000.0f);
    EXPECT_EQ (slot5.loudnessLufs, -200.0f);
    EXPECT_EQ (slot5.gainDb, 0.0f);
    EXPECT_EQ (slot5.spectrumValid, 0);
    EXPECT_EQ (slot5.attackValid, 0);
    EXPECT_EQ (slot5.libraryImageValid, 0);
    // The counter stays, so the new owner can ignore corrections left behind.
    EXPECT_EQ (slot5.correctionCounter, 7u);
}

TEST (SharedMeterBlock, ReleaseFreesTheSlotForTheNextClaim)
{
    auto block = freshBlock();
    claimAll (*block, 1000);
    auto& slot = block->slots[42];
    slot.track = 30;
    slot.identifiedTrack = 30;
    slot.spectrumValid = 1;
    slot.attackValid = 1;
    slot.libraryImageValid = 1;

    // The other 127 slots stay live, so the claim below can get nothing but 42.
    releaseMeterSlot (*block, 42);
    EXPECT_EQ (slot.inUse, 0);
    EXPECT_EQ (slot.track, -1);
    EXPECT_EQ (slot.identifiedTrack, -1);
    EXPECT_EQ (slot.spectrumValid + slot.attackValid + slot.libraryImageValid, 0);
    EXPECT_FALSE (isSlotLive (*block, 42, 1000));

    EXPECT_EQ (claimMeterSlot (*block, 2000), 42);
    EXPECT_EQ (slot.heartbeat, 2000u);

    releaseMeterSlot (*block, -1); // out of range: ignored
    releaseMeterSlot (*block, meterSlotCount);
}

TEST (SharedMeterBlock, OnlyASlotSilentForMoreThan30SecondsIsTaken)
{
    auto block = freshBlock();
    claimAll (*block, 1000);
    // Slot 37 keeps its heartbeat of 1000 while the others move to 20000. At 31001 it is 30001 ms
    // old and can be taken; the others are 11001 ms old, no longer live but still protected.
    for (int s = 0; s < meterSlotCount; ++s)
        if (s != 37)
            writeSlotHeartbeat (*block, s, 20000);
    block->slots[37].track = 9;
    block->slots[37].identifiedTrack = 9;

    EXPECT_EQ (claimMeterSlot (*block, 31000), -1) << "exactly 30000 ms is not yet stale";
    EXPECT_EQ (claimMeterSlot (*block, 31001), 37);
    EXPECT_EQ (block->slots[37].inUse, 1);
    EXPECT_EQ (block->slots[37].heartbeat, 31001u);
    EXPECT_EQ (block->slots[37].track, -1);
    EXPECT_EQ (block->slots[37].identifiedTrack, -1);
    EXPECT_EQ (claimMeterSlot (*block, 31001), -1) << "the taken slot is fresh again";
}

TEST (SharedMeterBlock, HeartbeatAgesAcrossTheCounterWrap)
{
    // Between the two limits a slot is neither live nor stealable, as at 5376 ms. Ages are
    // unsigned 32-bit differences: 0x00000100 - 0xFFFFFF00 wraps to 0x200, which is 512 ms.
    struct Case
    {
        uint32_t heartbeat, now;
        bool live, stealable;
    };
    const Case cases[] = {
        { 0xFFFFFF00u, 0x00000100u, true, false },  // 512 ms across the wrap
        { 0xFFFFF000u, 0x00000500u, false, false }, // 5376 ms
        { 0xFFFF0000u, 0x00008000u, false, true },  // 98304 ms
        { 5000u, 7999u, true, false },              // 2999 ms
        { 5000u, 8000u, false, false },             // 3000 ms: no longer live
        { 0x80000000u, 0x80000000u + 30001u, false, true },
    };
    for (const auto& c : cases)
    {
        auto block = freshBlock();
        claimAll (*block, c.heartbeat);
        // Asked before the claim, which would renew the heartbeat of slot 0. As all slots are
        // equally old, a takeover always hits slot 0 first, and a refusal gives -1.
        EXPECT_EQ (isSlotLive (*block, 0, c.now), c.live) << c.heartbeat << " " << c.now;
        EXPECT_EQ (claimMeterSlot (*block, c.now) == 0, c.stealable) << c.heartbeat << " " << c.now;
    }
}

TEST (SharedMeterBlock, LivenessNeedsAnOwnerAndAFreshHeartbeat)
{
    auto block = freshBlock();
    block->slots[3].heartbeat = 5000; // fresh but free
    EXPECT_FALSE (isSlotLive (*block, 3, 5000));
    EXPECT_FALSE (anySlotLive (*block, 5000));
    block->slots[3].inUse = 1;
    EXPECT_TRUE (isSlotLive (*block, 3, 5000));
    EXPECT_TRUE (anySlotLive (*block, 5000));
    EXPECT_FALSE (isSlotLive (*block, -1, 5000));
    EXPECT_FALSE (isSlotLive (*block, meterSlotCount, 5000));

    // A fresh block has an analysis heartbeat of 0, which is 100000 ms old here. The analysis
    // follows the same 3000 ms limit as a slot.
    EXPECT_FALSE (isAnalysisLive (*block, 100000));
    writeAnalysisHeartbeat (*block, 100000, true);
    EXPECT_TRUE (isAnalysisLive (*block, 102999));
    EXPECT_FALSE (isAnalysisLive (*block, 103000));
    EXPECT_EQ (block->analysis.pieceAnalysisOn, 1);
}

TEST (SharedMeterBlockMapping, SecondOpenerSharesTheMemoryAndTheMagic)
{
    cantabel::test::TestBlockName name;
    auto first = MeterBlockMapping::open (name.name);
    ASSERT_NE (first.block(), nullptr);
    // Compared as raw bytes, so the order in memory is checked along with the value.
    const auto* bytes = reinterpret_cast<const unsigned char*> (first.block());
    EXPECT_EQ (std::memcmp (bytes, "\x45\x44\x45\x4D", 4), 0);

    struct stat info
    {
    };
    // Linux shows POSIX shared memory as files under /dev/shm, which reveals its size and mode.
    // The mask strips the file type bits; 0600 leaves access to the owner alone.
    ASSERT_EQ (::stat (("/dev/shm" + name.name).c_str(), &info), 0);
    EXPECT_EQ ((std::size_t) info.st_size, sharedMeterBlockSize);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    auto second = MeterBlockMapping::open (name.name);
    ASSERT_NE (second.block(), nullptr);
    EXPECT_NE (second.block(), first.block()); // two views of one block
    sharedStore (first.block()->slots[9].gainDb, 4.5f);
    EXPECT_EQ (sharedLoad (second.block()->slots[9].gainDb), 4.5f);
    EXPECT_EQ (claimMeterSlot (*second.block(), nowMillis()), 0);
    EXPECT_TRUE (isSlotLive (*first.block(), 0, nowMillis()));
}

TEST (SharedMeterBlockMapping, ABlockWithAnotherMagicIsRefused)
{
    cantabel::test::TestBlockName name;
    auto holder = MeterBlockMapping::open (name.name);
    ASSERT_NE (holder.block(), nullptr);
    // The holder stays open throughout: without one the next opener would start from zeros and
    // never meet the foreign magic.
    sharedStore (holder.block()->header.magic, 0x12345678u);

    auto refused = MeterBlockMapping::open (name.name);
    EXPECT_EQ (refused.block(), nullptr);
    EXPECT_TRUE (refused.hasForeignMagic());
    EXPECT_EQ (sharedLoad (holder.block()->header.magic), 0x12345678u) << "a refused opener writes nothing";
}

TEST (SharedMeterBlockMapping, TheBlockStartsFromZerosOnceEveryHolderHasGone)
{
    cantabel::test::TestBlockName name;
    {
        auto a = MeterBlockMapping::open (name.name);
        ASSERT_NE (a.block(), nullptr);
        ASSERT_EQ (claimMeterSlot (*a.block(), 1000), 0);
        sharedStore (a.block()->analysis.mudExcessDb, 2.0f);
        // Opened while the first holder is still there, so it must find the claimed slot. Both go
        // at the closing brace, and the same name then has to give a zeroed block with the magic
        // written anew.
        auto b = MeterBlockMapping::open (name.name);
        ASSERT_NE (b.block(), nullptr);
        EXPECT_EQ (sharedLoad (b.block()->slots[0].inUse), 1) << "kept while a holder remains";
    }
    auto again = MeterBlockMapping::open (name.name);
    ASSERT_NE (again.block(), nullptr);
    EXPECT_EQ (again.block()->slots[0].inUse, 0);
    EXPECT_EQ (again.block()->analysis.mudExcessDb, 0.0f);
    EXPECT_EQ (again.block()->header.magic, sharedMeterBlockMagic);
}

TEST (SharedMeterBlockMapping, TheProcessBlockOpensOnce)
{
    SharedMeterBlock* first = openSharedMeterBlock();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (openSharedMeterBlock(), first);
    EXPECT_EQ (sharedLoad (first->header.magic), sharedMeterBlockMagic);
}
