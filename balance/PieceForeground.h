#pragma once

#include <vector>

class CantabelProcessor;
struct SharedMeterBlock;

struct ForegroundReport
{
    int raised = -1;   // corrections that raise a track; -1 without a usable piece analysis
    int barOffset = 0; // the DAW bar (from 0) where the project's first bar plays
    int lowered = 0;   // tracks lowered somewhere
    double mudExcessDb = 0.0;
    std::vector<int> mudTracks;
};

// "Calcular con la obra": the piece analysis becomes the foreground
// corrections and the tracks' mud cuts. The caller sends the equalisers.
ForegroundReport computeForeground (CantabelProcessor& processor, const SharedMeterBlock* block);
ForegroundReport computeForeground (CantabelProcessor& processor);
