// The program and separate peer processes meeting in one block.

#include "balance/libbase/MeterBlockAccess.h"
#include "balance/libbase/SharedMeterBlock.h"

#include "BlockInvariants.h"
#include "MeterPeerProcess.h"
#include "TestBlockName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using cantabel::test::MeterPeerProcess;
using cantabel::test::slotOf;
using cantabel::test::slotOffset;
using cantabel::test::TestBlockName;

// The peer writes at the byte offsets of the block's contract; the program
// reads through its fields, and the other way round.
TEST (MeterBlockPeer, BothSidesSeeEachOthersWritesAtTheContractOffsets)
{
    TestBlockName name;
    // The block reference below points into this mapping, which must therefore stay open for the
    // whole test. The peer joins the same block by its name.
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    const SharedMeterBlock& block = *mapping.block();
    MeterPeerProcess peer (name.name);
    ASSERT_TRUE (peer.hasBlock());
    EXPECT_EQ (peer.send ("get 0 u"), std::to_string (sharedMeterBlockMagic)) << "the magic is already set";

    struct Case
    {
        // A command holds a byte offset, a type letter and a value. The letters i, u and f address
        // 4-byte words, b a single byte.
        std::string command;
        std::function<bool()> seen;
    };
    // Offsets are written as numbers and not taken from the struct, so a moved field fails here.
    // slotOffset counts in 4-byte words within a slot. A slot has 66 words followed by 64 band
    // records of 29 words, one for the sixteenth and 28 for the bands, which makes 7688 bytes.
    // Slots start at byte 64, so the analysis starts at 64 + 128 * 7688 = 984128.
    const Case fromPeer[] = {
        { "set 4 i 3", [&] { return readPublishedLayout (block).layerTracks; } },
        { "set 12 u 4096", [&] { return readPublishedLayout (block).partMask == uint64_t (4096) << 32; } },
        { "set 28 i 2", [&] { return readStageSettings (block).tipoSala == 2; } },
        { "set 60 f -4.5", [&] { return readFamilyTrims (block)[4] == -4.5; } },
        { "set " + slotOffset (77, 2) + " i 93", [&] { return readMeterSlot (block.slots[77]).track == 93; } },
        { "set " + slotOffset (77, 40) + " f -31.5",
          [&] { return sharedLoad (block.slots[77].spectrumDb[30]) == -31.5f; } },
        { "set " + slotOffset (77, 65) + " u 12",
          [&] { return sharedLoad (block.slots[77].bandRecordCounter) == 12u; } },
        { "set " + slotOffset (127, 66 + 29 * 63 + 28) + " f 0.125",
          [&] { return sharedLoad (block.slots[127].bandRecords[63].bandMeanSquares[27]) == 0.125f; } },
        { "set 984140 f 103", [&] { return sharedLoad (block.analysis.nivelEscucha) == 103.0f; } },
        { "set 985224 i 1", [&] { return sharedLoad (block.analysis.trackLufsValid[0]) == 1; } },
        { "set 986304 i 1", [&] { return readTrackMixMeasurement (block, 0).gainValid; } },
        { "set 986852 i 5", [&] { return readLowestPieceBar (block) == 5; } },
        { "set " + std::to_string (986856 + 512 * 134 + 511) + " b 40",
          [&] { return readPieceBarEntry (block, 134, 511).maskedShare == 0.4f; } },
        { "set " + std::to_string (1125096 + 512 * 2 + 3) + " b 6",
          [&] { return sharedLoad (block.analysis.masker[2][3]) == 6; } },
        { "set 1194220 i 77", [&] { return sharedLoad (block.analysis.mudSixteenths) == 77; } },
        { "set 1195300 f -1.5", [&] { return sharedLoad (block.analysis.mudCutDb[134]) == -1.5f; } },
    };
    for (const auto& c : fromPeer)
    {
        ASSERT_EQ (peer.send (c.command), "ok") << c.command;
        EXPECT_TRUE (c.seen()) << c.command;
    }

    // Now the other direction: the program stores through the fields and the peer reads at the
    // offsets.
    auto& writable = *mapping.block();
    sharedStore (writable.header.cantidadSala, 0.75f);
    sharedStore (writable.slots[3].gainCorrectionDb, -6.0f);
    sharedStore (writable.analysis.mudExcessDb, 1.5f);
    sharedStore (writable.analysis.neededRise[134][511], (uint8_t) 9);
    EXPECT_EQ (peer.send ("get 32 f"), "0.75");
    EXPECT_EQ (peer.send ("get " + slotOffset (3, 9) + " f"), "-6");
    EXPECT_EQ (peer.send ("get 1194216 f"), "1.5");
    // The byte tables hold 135 tracks of 512 bars, 69120 bytes each. The shares start at 986856,
    // so the rises start at 1055976, the maskers at 1125096 and the mud values at 1194216.
    EXPECT_EQ (peer.send ("get " + std::to_string (1055976 + 512 * 134 + 511) + " b"), "9");
    // The last value, mudCutDb[134], sits at 1195300, so this is the first offset past the end.
    EXPECT_EQ (peer.send ("get 1195304 f"), "bad offset");
}

TEST (MeterBlockPeer, CorrectionsReachTheMeterThatOwnsTheSlot)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess meter (name.name);
    // In a fresh block the first claim gets slot 0, which the code below relies on when it writes
    // to slots[0].
    const int slot = slotOf (meter.send ("claim"));
    ASSERT_EQ (slot, 0);
    EXPECT_TRUE (isSlotLive (*mapping.block(), slot, nowMillis())) << "one clock for both processes";

    MeterCorrection c;
    c.gainDb = 2.5;
    c.eq.highPassHz = 60.0;
    c.eq.mudDb = -1.0;
    c.eqOn = true;
    writeMeterCorrection (mapping.block()->slots[0], c);
    // The answer lists the counter, the gain, the high pass, the mud gain and the eq switch. The
    // counter is 1 after a single write.
    EXPECT_EQ (meter.send ("readcorr 0"), "1 2.5 60 -1 1");
}

TEST (MeterBlockPeer, AKilledMeterCountsAsDeadWithinThreeSeconds)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess meter (name.name);
    const int slot = slotOf (meter.send ("claim"));
    ASSERT_GE (slot, 0);
    ASSERT_EQ (meter.send ("beatevery 100"), "ok");
    // Several beats fit into this wait, so the slot is live through the repeated beats before the
    // process is killed.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    ASSERT_TRUE (isSlotLive (*mapping.block(), slot, nowMillis()));

    meter.killHard();
    const auto killed = std::chrono::steady_clock::now();
    // The limit of 5 seconds ends the loop even if the slot never counts as dead; the expectations
    // below then fail.
    while (isSlotLive (*mapping.block(), slot, nowMillis()) &&
           std::chrono::steady_clock::now() - killed < std::chrono::seconds (5))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto took = std::chrono::steady_clock::now() - killed;
    EXPECT_FALSE (isSlotLive (*mapping.block(), slot, nowMillis()));
    // The extra 100 ms leave room for the 20 ms polling step and for delays in scheduling.
    EXPECT_LE (took, std::chrono::milliseconds (3100));
    // A killed process cannot clear its own flag, so whether a slot is live has to be judged by
    // its heartbeat and not by inUse alone.
    EXPECT_EQ (sharedLoad (mapping.block()->slots[(std::size_t) slot].inUse), 1) << "dead, not released";
}

TEST (MeterBlockPeer, A129thMeterWaitsForAStaleSlot)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess meters (name.name);
    ASSERT_EQ (meters.send ("claimall"), "claimed 128");

    auto& block = *mapping.block();
    const uint32_t now = nowMillis();
    // The time is passed in, so the test can look ahead without waiting. Even 29 seconds on, when
    // the meters have long counted as dead, their slots are not given away.
    EXPECT_EQ (claimMeterSlot (block, now), -1);
    EXPECT_EQ (claimMeterSlot (block, now + 29000), -1);

    // Every meter but the one in slot 90 keeps beating.
    sharedStore (block.slots[90].track, 44);
    for (int s = 0; s < meterSlotCount; ++s)
        if (s != 90)
            ASSERT_EQ (meters.send ("beat " + std::to_string (s) + " " + std::to_string (now + 20000)), "ok");
    // By now slot 90 has been silent for at least 31 seconds, while the others last beat at now +
    // 20000, about 11 seconds earlier. Only slot 90 is old enough to be taken over.
    const uint32_t later = now + 30001 + 1000;
    EXPECT_EQ (claimMeterSlot (block, later), 90);
    // Word 2 of a slot is its track, which the claim resets to -1. Word 1 is the heartbeat, which
    // it sets to the time passed in, so the new owner starts out live.
    EXPECT_EQ (meters.send ("get " + slotOffset (90, 2) + " i"), "-1");
    EXPECT_EQ (meters.send ("get " + slotOffset (90, 1) + " u"), std::to_string (later));
}

TEST (MeterBlockPeer, TheBlockIsDiscardedWhenTheLastProcessEnds)
{
    TestBlockName name;
    {
        auto mapping = MeterBlockMapping::open (name.name);
        ASSERT_NE (mapping.block(), nullptr);
        MeterPeerProcess peer (name.name);
        ASSERT_EQ (slotOf (peer.send ("claim")), 0);
        ASSERT_EQ (peer.send ("set 1194216 f 7"), "ok");
        // The program lets go first, which leaves the peer as the last holder when it quits.
        mapping = {};
        EXPECT_EQ (peer.quit(), 0);
    }
    {
        MeterPeerProcess crashing (name.name);
        EXPECT_EQ (crashing.send ("get 1194216 f"), "0") << "an orderly exit left nothing behind";
        // Byte 64 is the first word of slot 0, which the earlier peer had claimed.
        EXPECT_EQ (crashing.send ("get 64 i"), "0");
        ASSERT_EQ (slotOf (crashing.send ("claim")), 0);
        ASSERT_EQ (crashing.send ("set 984128 u 99"), "ok");
        // Nothing gets tidied up by the process itself here, so the block has to disappear just
        // because its last holder is gone.
        crashing.killHard();
    }
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    EXPECT_EQ (mapping.block()->slots[0].inUse, 0) << "nor did a crash";
    EXPECT_EQ (mapping.block()->analysis.heartbeat, 0u);
    // Opening creates a new block under the same name, and its magic is set again.
    EXPECT_EQ (mapping.block()->header.magic, sharedMeterBlockMagic);
}

TEST (MeterBlockPeer, AGarbageWritingPeerCannotHarmTheReaders)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess peer (name.name);
    ASSERT_EQ (peer.send ("garbage 3"), "ok");

    const auto& block = *mapping.block();
    // The garbage leaves slot 3 and the analysis looking live, so a check for liveness would not
    // keep a reader away from these values. The readers have to cope with the content themselves.
    ASSERT_TRUE (isSlotLive (block, 3, nowMillis()));
    ASSERT_TRUE (isAnalysisLive (block, nowMillis()));
    const auto reading = readMeterSlot (block.slots[3]);
    // Each field falls back on its own to the same value that means none in an ordinary slot.
    EXPECT_EQ (reading.track, -1);
    EXPECT_EQ (reading.identifiedTrack, -1);
    EXPECT_EQ (reading.calibrationState, 0);
    EXPECT_EQ (reading.calibrationLufs, -1000.0f);
    EXPECT_FALSE (reading.attackValid);
    EXPECT_EQ (readLowestPieceBar (block), -1);
    // The checks above cover a few fields by exact value; this one covers the block more widely,
    // by range.
    cantabel::test::expectReadersStayInRange (block);
}
