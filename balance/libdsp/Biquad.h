#pragma once

// One second-order section, coefficients already divided by a0, then the
// direct-form-I state. The default is a pass-through.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// Coefficients to pass-through; the state stays.
void makePassThrough (Biquad& filter);
// State to zero; the coefficients stay.
void clearBiquadState (Biquad& filter);
// The sample rate a design uses: rates of 0 or less (or not finite) would
// give NaN coefficients, so they design at 48000.
double designRate (double sampleRate);
// RBJ cookbook high shelf with slope 1, the frequency limited to 0.45 fs.
void designHighShelf (Biquad& filter, double sampleRate, double frequency, double gainDb);

// RBJ designs; the frequency is limited to 0.45 fs first, and a rate of 0 or
// less designs at 48000.
void designHighPass (Biquad& filter, double sampleRate, double frequency, double q);
void designPeaking (Biquad& filter, double sampleRate, double frequency, double q, double gainDb);

// n samples in place through count biquads in series, in double precision
// from the first section to the last. A non-finite sample leaves as 0 and
// restarts every section, so it cannot stick in the states.
void processBiquads (Biquad* filters, int count, float* samples, int n);
