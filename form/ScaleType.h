#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scale of a melody or section, 0..12 (major, natural, harmonic and melodic
// minor, the two pentatonics, the church modes, blues, whole tone, octatonic).
using ScaleType = int32_t;

constexpr ScaleType scaleTypeCount = 13;

// The 13 names in the interface language at the moment of the call.
std::vector<std::string> scaleTypeNames();
// Semitones above the tonic, ascending from 0; major for a value out of range.
std::vector<int32_t> scaleIntervals (ScaleType type);
bool isMinorScale (ScaleType type);
// The parallel type, or -1 for a type that has none.
int32_t parallelScale (ScaleType type);
