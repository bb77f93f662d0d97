#pragma once

#include <cstdint>
#include <utility>

// (lowest, highest) MIDI notes of a part: the catalogue's range, 24..103
// outside it; a setting of 0 or more replaces that side.
std::pair<int32_t, int32_t> partNoteRange (int32_t part, std::pair<int32_t, int32_t> setting);
