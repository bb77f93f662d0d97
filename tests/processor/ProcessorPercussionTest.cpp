/*
 * Checks the percussion map, which gives each instrument row five keys, through the processor's
 * copy and set calls. Setting a map may repair it first, then moves notes already written to the
 * new keys. Both calls work under the state lock, so a reader on another thread gets a whole map.
 */
#include "TestSupport.h"

#include "model/TechniqueKeys.h"
#include "processor/CantabelProcessor.h"

#include <thread>

using ProcessorPercussion = cantabel::test::MessageLoopTest;

TEST_F (ProcessorPercussion, StartsWithDefaultMap)
{
    CantabelProcessor p;
    EXPECT_EQ (p.copyPercussionMap(), defaultPercussionMap());
    EXPECT_EQ (p.percussionRepairs, 0);
    EXPECT_FALSE (p.percussionMapUnreadable);
    EXPECT_EQ (techniqueKeysText (p, 24),
               "Golpe directo=C1 Golpe fuerte=D1 Golpe muteado=F1 Golpe en el borde=A1 Redoble=C2 ");
    EXPECT_EQ (techniqueKeysText (p, 8), "");
}

TEST_F (ProcessorPercussion, SetRepairsOnlyOutOfRangeMaps)
{
    CantabelProcessor p;
    auto map = defaultPercussionMap();
    // The repeated 36s move up to 37 and 38, 200 is no MIDI note and becomes 45, and -1 stays as
    // it is.
    map.notes[0] = { 36, 36, 36, 200, -1 };
    p.setPercussionMap (map);
    EXPECT_EQ (p.copyPercussionMap().notes[0], (std::array<int32_t, 5>{ 36, 37, 38, 45, -1 }));
    EXPECT_EQ (p.percussionRepairs, 1);

    // Repeated keys alone are allowed: without a value out of range the row is stored untouched
    // and the repair count stays at 1.
    map.notes[0] = { 36, 36, 36, 45, -1 };
    p.setPercussionMap (map);
    EXPECT_EQ (p.copyPercussionMap(), map);
    EXPECT_EQ (p.percussionRepairs, 1);
}

TEST_F (ProcessorPercussion, SetMovesNotesOfPartsAndVariations)
{
    CantabelProcessor p;
    p.parts.assign (45, {});
    p.parts[25] = { Note{ 41 }, Note{ 70 } };
    // Same pitch as in part 25, but this part does not follow the changed row, so its note must
    // stay.
    p.parts[10] = { Note{ 41 } };
    p.variations.resize (2);
    p.variations.parts[1].assign (45, {});
    // Every field is filled in to show that only the pitch moves.
    p.variations.parts[1][25] = { Note{ 41, 960, 240, 100, 25, 2 } };
    p.abPrevious.parts.assign (45, {});
    p.abPrevious.parts[25] = { Note{ 41 } };

    auto map = defaultPercussionMap();
    // Row 1 serves part 25: its second key goes from 41 to 60, and notes on 41 follow.
    map.notes[1][1] = 60;
    p.setPercussionMap (map);

    EXPECT_EQ (p.parts[25][0].pitch, 60);
    EXPECT_EQ (p.parts[25][1].pitch, 70);
    EXPECT_EQ (p.parts[10][0].pitch, 41);
    EXPECT_EQ (p.variations.parts[1][25][0], (Note{ 60, 960, 240, 100, 25, 2 }));
    EXPECT_EQ (p.abPrevious.parts[25][0].pitch, 41);
    EXPECT_EQ (p.percussionRepairs, 0);
}

TEST_F (ProcessorPercussion, CopyWaitsForStateLock)
{
    CantabelProcessor p;
    auto map = defaultPercussionMap();
    map.notes[6][0] = 100;

    std::atomic<bool> copied{ false };
    PercussionMap seen;
    // Taken before the reader starts, so its copy cannot slip in first.
    p.stateLock.enter();
    std::thread reader (
        [&]
        {
            seen = p.copyPercussionMap();
            copied = true;
        });
    // Gives the reader time to reach the lock. A late reader still passes the next check.
    juce::Thread::sleep (50);
    EXPECT_FALSE (copied.load());
    p.setPercussionMap (map);
    // Must be released before join, or the two threads would wait for each other forever.
    p.stateLock.exit();
    reader.join();
    EXPECT_EQ (seen, map);
}
