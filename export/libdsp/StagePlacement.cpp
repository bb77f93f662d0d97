/*
 * Holds three separate lookups for placing the music in a room: a position for each part number, a
 * room class for each style and starting reverb figures for each room type. They share no state,
 * and an unlisted number gets a default instead of an error.
 */
#include "export/libdsp/StagePlacement.h"

#include <array>
#include <cstddef>

namespace
{
// The part number is the row index, so inserting or moving a row shifts the parts behind it. Part
// 7 reads x 0.55, depth 0.8, width 0.1.
constexpr std::array<StagePosition, 45> stageTable{ {
    { -0.2, 0.5, 0.15 },   { 0.1, 0.5, 0.15 },   { -0.15, 0.6, 0.15 },  { 0.15, 0.6, 0.15 },  { -0.45, 0.7, 0.25 },
    { 0.05, 0.8, 0.2 },    { 0.35, 0.8, 0.2 },   { 0.55, 0.8, 0.1 },    { -0.1, 0.95, 0.2 },  { -0.7, 0.45, 0.12 },
    { -0.5, 0.5, 0.3 },    { -0.55, 0.1, 0.45 }, { -0.25, 0.25, 0.35 }, { 0.15, 0.25, 0.35 }, { 0.45, 0.15, 0.35 },
    { 0.7, 0.35, 0.25 },   { 0.0, 0.0, 1.0 },    { 0.25, 0.62, 0.08 },  { 0.2, 0.5, 0.08 },   { -0.3, 0.5, 0.08 },
    { -0.25, 0.62, 0.08 }, { -0.6, 0.55, 0.15 }, { 0.0, 1.0, 0.8 },     { 0.0, 0.95, 0.7 },   { 0.0, 0.95, 0.3 },
    { 0.1, 0.9, 0.2 },     { -0.2, 0.6, 0.15 },  { 0.2, 0.6, 0.15 },    { -0.3, 0.6, 0.1 },   { -0.3, 0.6, 0.1 },
    { -0.4, 0.6, 0.3 },    { 0.35, 0.6, 0.2 },   { 0.25, 0.95, 0.3 },   { 0.25, 0.95, 0.3 },  { 0.35, 0.9, 0.1 },
    { 0.4, 0.95, 0.3 },    { -0.3, 0.65, 0.12 }, { -0.1, 0.65, 0.12 },  { 0.15, 0.68, 0.12 }, { -0.45, 0.45, 0.2 },
    { 0.1, 0.45, 0.15 },   { 0.45, 0.8, 0.15 },  { -0.05, 0.8, 0.18 },  { -0.2, 0.78, 0.15 }, { -0.35, 0.72, 0.25 },
} };
} // namespace

StagePosition partStagePosition (int part)
{
    if (part < 0 || part >= (int) stageTable.size())
        return {};
    return stageTable[(size_t) part];
}

int32_t styleRoomClass (int style)
{
    if (style >= 15 && style <= 22)
        return 0;
    if (style == 0 || style == 5 || style == 12 || style == 13 || style == 14)
        return 1;
    if (style == 8)
        return 3;
    // Any style not listed above, negative numbers included, counts as a concert hall.
    return 2;
}

RoomProfile roomProfileForType (int roomType)
{
    if (roomType == 0)
        return { 1.1, 0.6 };
    if (roomType == 2)
        return { 3.6, 1.45 };
    return { 2.0, 1.0 };
}
