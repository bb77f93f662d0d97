// The meter beside another process in one named block, as the program and
// other meters meet it in a DAW.

#include "plugins/ruduvuz/RuduvuzProcessor.h"

#include "RuduvuzTestSupport.h"
#include "balance/MeterPeerProcess.h"
#include "balance/TestBlockName.h"

#include <gtest/gtest.h>

#include <memory>

using cantabel::test::MeterPeerProcess;
using cantabel::test::slotOf;
using cantabel::test::slotOffset;
using cantabel::test::TestBlockName;
using namespace ruduvuztest;

TEST (RuduvuzPeer, MetersOfTwoProcessesClaimInOrder)
{
    // The block gets a name of its own for this test, shared by this process and the peer, so slot
    // numbers start from 0 here.
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess peer (name.name);
    ASSERT_TRUE (peer.hasBlock());
    // Claims alternate between the processes: the peer takes slot 0, the meter's constructor takes
    // 1 and the peer's next claim gets 2. Each side has to see the other's claims for that order
    // to hold.
    EXPECT_EQ (slotOf (peer.send ("claim")), 0);
    RuduvuzProcessor meter (mapping.block());
    EXPECT_EQ (meter.slotIndex(), 1);
    EXPECT_EQ (slotOf (peer.send ("claim")), 2);
    EXPECT_EQ (peer.send ("get " + slotOffset (1, 0) + " i"), "1");
    EXPECT_EQ (peer.send ("get " + slotOffset (1, 5) + " f"), "-1000");
}

TEST (RuduvuzPeer, ACounterMovedOnceByThePeerAppliesOnce)
{
    TestBlockName name;
    auto mapping = MeterBlockMapping::open (name.name);
    ASSERT_NE (mapping.block(), nullptr);
    MeterPeerProcess peer (name.name);
    ASSERT_TRUE (peer.hasBlock());
    RuduvuzProcessor meter (mapping.block());
    prepare (meter, 48000.0);
    // The slot is asked for rather than assumed, because every offset sent to the peer below is
    // built from it.
    const int s = meter.slotIndex();
    ASSERT_EQ (peer.send ("get " + slotOffset (s, 6) + " f"), "-200");

    auto warm = sine (2, 4800, 0.3);
    run (meter, warm);
    const double loudness = std::stod (peer.send ("get " + slotOffset (s, 6) + " f"));
    EXPECT_GT (loudness, -40.0) << "the peer sees the loudness word move";

    // The value goes into word 9 before the counter in word 8 moves. In the opposite order the
    // meter could take the new counter together with the old value.
    ASSERT_EQ (peer.send ("set " + slotOffset (s, 9) + " f -6"), "ok");
    const auto counter = std::stoul (peer.send ("get " + slotOffset (s, 8) + " u"));
    ASSERT_EQ (peer.send ("set " + slotOffset (s, 8) + " u " + std::to_string (counter + 1)), "ok");
    // 9600 samples are 0.2 s at 48 kHz, enough for a 50 ms gain ramp to end before the output is
    // measured.
    auto ramp = sine (2, 9600, 0.3);
    run (meter, ramp);
    ASSERT_EQ (peer.send ("set " + slotOffset (s, 9) + " f -12"), "ok"); // the counter stays
    auto buffer = sine (2, 4800, 0.3);
    // Measured before the run, because processing overwrites the buffer in place.
    const double before = rms (buffer, 1, 0, 4800);
    run (meter, buffer);
    // -6 dB is a factor of 0.501. Had the -12 been taken without a counter move, the ratio would
    // be about 0.251.
    EXPECT_NEAR (rms (buffer, 1, 0, 4800) / before, 0.5, 0.01) << "-6 dB halves the output";
    EXPECT_EQ (peer.send ("get " + slotOffset (s, 7) + " f"), "-6");
}
