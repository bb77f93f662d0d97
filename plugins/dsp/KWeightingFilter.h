#pragma once

#include <vector>

// The BS.1770 pre-filter (a high shelf, then a high-pass) for any number of
// channels, in double precision, direct form I.
struct KWeightingFilter
{
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    Stage shelf;
    Stage highPass;
    // One state per channel in each list; both lists always have one length.
    std::vector<State> shelfStates;
    std::vector<State> highPassStates;
};

void designKWeighting (KWeightingFilter& filter, double sampleRate, int channels);
// Sum over the channels of each channel's K-weighted mean square over n
// samples, continuing from the stored states; 0 when n or channels < 1.
// Grows the states (allocating) only when more channels come than were
// designed for.
double kWeightedMeanSquare (KWeightingFilter& filter, const float* const* channels, int channelCount, int n);
void resizeFilterStates (std::vector<KWeightingFilter::State>& states, int n);
void freeKWeightingState (KWeightingFilter& filter);
