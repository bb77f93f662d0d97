#pragma once

#include "form/Style.h"
#include "model/Melody.h"

#include <cstdint>
#include <vector>

// Up to count second themes for the melody, each the base melody (in its key,
// scale and metre) that best joins contrast with it and with the themes
// before to a good score. Fewer when a theme cannot be made; none for a
// melody of one note or less.
std::vector<NoteList> generateContrastingMelodies (const Melody& melody, Style style, uint32_t seed, int32_t count);
