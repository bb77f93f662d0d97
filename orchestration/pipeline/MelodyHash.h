#pragma once

#include "model/Melody.h"

#include <cstdint>

// 32-bit FNV-1a over pitch, start and length of each note, each taken as one
// whole word; the seed of the contrasting themes of a melody.
int32_t melodyHash (const Melody& melody);
