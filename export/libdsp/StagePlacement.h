#pragma once

#include <cstdint>

// Where an instrument sits: x from -1 (left) to +1 (right), depth from 0
// (front) to 1 (back), width the share of the stereo image it covers.
struct StagePosition
{
    double x = 0.0;
    double depth = 0.0;
    double width = 1.0;

    bool operator== (const StagePosition&) const = default;
};

// The reverb a room type starts from.
struct RoomProfile
{
    double reverbSeconds = 2.0;
    double preDelayFactor = 1.0;

    bool operator== (const RoomProfile&) const = default;
};

// Centre, front, full width for anything outside the table.
StagePosition partStagePosition (int part);
// 0 band, 1 intimate, 2 concert hall, 3 epic.
int32_t styleRoomClass (int style);
// 0 studio, 2 cathedral, anything else the concert hall.
RoomProfile roomProfileForType (int roomType);
