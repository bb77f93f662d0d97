#pragma once

#include <cstdint>
#include <vector>

class CantabelProcessor;

// Start tick of every bar of the current piece, from the processor's
// timeline; empty without one.
std::vector<int32_t> currentBarStarts (const CantabelProcessor& processor);
