#pragma once

#include "balance/libdsp/Biquad.h"

// RBJ designs; the frequency is limited to 0.45 fs first, and a rate of 0 or
// less designs at 48000.
void designHighPass (Biquad& filter, double sampleRate, double frequency, double q);
void designPeaking (Biquad& filter, double sampleRate, double frequency, double q, double gainDb);

// n samples in place through count biquads in series, in double precision
// from the first section to the last. A non-finite sample leaves as 0 and
// restarts every section, so it cannot stick in the states.
void processBiquads (Biquad* filters, int count, float* samples, int n);
