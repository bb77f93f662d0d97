#pragma once

#include "harmony/Chord.h"

#include <string>

// The chord's name as a lead sheet writes it ("C#m7", "G7sus4", "Bm7b5"),
// for the report header and the chord track. Pure.
std::string chordSymbol (const Chord& chord);
