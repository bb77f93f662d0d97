/*
 * Checks the lookup tables that exports draw on: the family and mix family of a part, its place on
 * the stage, the room for a style, and the delay and timing that a library profile gives a track.
 * Each test compares chosen entries exactly, doubles included, and also asks for indices such as
 * -1 to pin down the fallback answer. The tests share no state, so their order does not matter.
 */
#include "export/libdsp/LibraryProfiles.h"
#include "export/libdsp/PartFamilies.h"
#include "export/libdsp/StagePlacement.h"

#include <gtest/gtest.h>

#include <string>

TEST (PartTables, FamiliesAndTheirNames)
{
    struct Case
    {
        int part, family, mixFamily;
    };
    // A part can have no family (-1) and still belong to a mix family: part 8 expects -1 and 3,
    // and 3 is the one named "Percusión". Part -1 expects the same pair as part 45, -1 and 5.
    const Case cases[] = {
        { 11, 0, 0 },  { 15, 0, 0 },  { 0, 1, 1 },   { 20, 1, 1 },  { 4, 2, 2 },   { 44, 2, 2 },
        { 41, -1, 5 }, { 42, -1, 5 }, { 43, -1, 5 }, { 8, -1, 3 },  { 24, -1, 3 }, { 35, -1, 3 },
        { 9, -1, 4 },  { 10, -1, 4 }, { 21, -1, 4 }, { 16, -1, 5 }, { 45, -1, 5 }, { -1, -1, 5 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (partFamily (c.part), c.family) << c.part;
        EXPECT_EQ (partMixFamily (c.part), c.mixFamily) << c.part;
    }
    EXPECT_EQ (std::string (familyName (3)), "Percusión");
    EXPECT_EQ (std::string (familyName (5)), "Otros");
    EXPECT_TRUE (isOrchestralPart (0));
    EXPECT_FALSE (isOrchestralPart (16));
    EXPECT_FALSE (isOrchestralPart (45));
}

TEST (PartTables, StageAndRoom)
{
    EXPECT_EQ (partStagePosition (11), (StagePosition{ -0.55, 0.1, 0.45 }));
    EXPECT_EQ (partStagePosition (22), (StagePosition{ 0.0, 1.0, 0.8 }));
    EXPECT_EQ (partStagePosition (44), (StagePosition{ -0.35, 0.72, 0.25 }));
    // Part 45 and the negative part -3 expect the same position, so neither may be used as a raw
    // table index.
    EXPECT_EQ (partStagePosition (45), (StagePosition{ 0.0, 0.0, 1.0 }));
    EXPECT_EQ (partStagePosition (-3), (StagePosition{ 0.0, 0.0, 1.0 }));

    EXPECT_EQ (styleRoomClass (15), 0);
    EXPECT_EQ (styleRoomClass (22), 0);
    EXPECT_EQ (styleRoomClass (13), 1);
    EXPECT_EQ (styleRoomClass (8), 3);
    EXPECT_EQ (styleRoomClass (23), 2);
    EXPECT_EQ (styleRoomClass (-1), 2);
    EXPECT_EQ (roomProfileForType (0), (RoomProfile{ 1.1, 0.6 }));
    EXPECT_EQ (roomProfileForType (2), (RoomProfile{ 3.6, 1.45 }));
    EXPECT_EQ (roomProfileForType (5), (RoomProfile{ 2.0, 1.0 }));
}

TEST (PartTables, LibraryDelaysAndTimings)
{
    struct Delay
    {
        int profile, track;
        double ms;
    };
    // Profile and track decide together: track 11 expects 50 ms in profile 1, 55 in profile 2 and
    // 0 in profiles 0 and 3.
    const Delay delays[] = {
        { 1, 2, 50 }, { 1, 47, 25 }, { 1, 20, 50 }, { 1, 0, 25 }, { 1, 11, 50 },  { 1, 56, 30 },
        { 1, 4, 25 }, { 2, 11, 55 }, { 2, 56, 20 }, { 2, 0, 45 }, { 2, 134, 20 }, { 2, 135, 0 },
        { 2, 8, 0 },  { 2, -1, 0 },  { 0, 11, 0 },  { 3, 11, 0 },
    };
    for (const auto& d : delays)
        EXPECT_EQ (libraryTrackDelayMs (d.profile, d.track), d.ms) << d.profile << "/" << d.track;
    for (int t = 0; t < 135; ++t)
        EXPECT_EQ (libraryTrackDelayMs (0, t), 0.0);

    // Timing can change from one track to the next: 52 has its own values, while 53 expects 1.0,
    // -1, 0, as tracks 8, 38 and 135 do below.
    EXPECT_EQ (libraryTrackTiming (0, 52), (TrackTiming{ 0.65, -1, 150 }));
    EXPECT_EQ (libraryTrackTiming (0, 8), (TrackTiming{ 1.0, -1, 0 }));
    EXPECT_EQ (libraryTrackTiming (0, 53), (TrackTiming{ 1.0, -1, 0 }));
    EXPECT_EQ (libraryTrackTiming (0, 15), (TrackTiming{ 1.0, -1, 150 }));
    EXPECT_EQ (libraryTrackTiming (1, 11), (TrackTiming{ 1.15, 25, 150 }));
    EXPECT_EQ (libraryTrackTiming (2, 101), (TrackTiming{ 0.65, 20, 200 }));
    EXPECT_EQ (libraryTrackTiming (1, 30), (TrackTiming{ 1.0, 5, 250 }));
    EXPECT_EQ (libraryTrackTiming (2, 38), (TrackTiming{ 1.0, -1, 0 }));
    EXPECT_EQ (libraryTrackTiming (1, 135), (TrackTiming{ 1.0, -1, 0 }));
    EXPECT_EQ (std::string (libraryProfileName (1)), "BBC Symphony Orchestra Core");
    EXPECT_EQ (std::string (libraryProfileName (7)), "Ninguno");
}
