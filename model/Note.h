/*
 * Defines the note and controller events, with times in ticks, and the lists of them that the
 * model passes around.
 */
#pragma once

#include "model/libsound/ArticulationCode.h"

#include <cstdint>
#include <vector>

struct Note
{
    int32_t pitch = 60;
    int32_t start = 0;
    int32_t length = 480;
    int32_t velocity = 90;
    int32_t part = 0;
    uint8_t articulation = 0;

    bool operator== (const Note&) const = default;
};

// Controller 0..127 is a MIDI controller; pitchBendController is the one
// internal kind (values 0..127 around 64).
struct ControllerEvent
{
    // One above the highest MIDI controller, so it cannot clash with a real one.
    static constexpr int32_t pitchBendController = 128;

    int32_t tick = 0;
    int32_t controller = 0;
    int32_t value = 0;
    int32_t part = 0;

    bool operator== (const ControllerEvent&) const = default;
};

using NoteList = std::vector<Note>;
using ControllerList = std::vector<ControllerEvent>;

// The result points to a static string, so callers must not free it.
const char* articulationName (int code);
