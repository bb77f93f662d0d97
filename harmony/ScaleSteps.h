#pragma once

// Scale-step arithmetic over a LocalKey: steps are numbered from the tonic
// upwards through every octave (negative below it).

#include "harmony/CounterLines.h"

#include <cstdlib>

inline int floorDivide (int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct ScaleStep
{
    int index = 0; // step number from the tonic
    int rest = 0;  // semitones from that step to the pitch
};

// The step nearest to a pitch, the lower one on ties; the next octave's tonic
// counts as a step of the octave below.
inline ScaleStep nearestScaleStep (const LocalKey& key, int pitch)
{
    const int n = (int) key.intervals.size();
    if (n == 0)
        return { pitch - key.tonic, 0 };
    const int rel = pitch - key.tonic;
    const int octave = floorDivide (rel, 12);
    const int within = rel - 12 * octave;
    int step = 0;
    int distance = std::abs (within - key.intervals[0]);
    for (int i = 1; i <= n; ++i)
    {
        const int value = i < n ? key.intervals[(size_t) i] : 12;
        if (std::abs (within - value) < distance)
        {
            distance = std::abs (within - value);
            step = i;
        }
    }
    const int value = step < n ? key.intervals[(size_t) step] : 12;
    return { octave * n + step, within - value };
}

inline int scaleStepPitch (const LocalKey& key, int index)
{
    const int n = (int) key.intervals.size();
    if (n == 0)
        return key.tonic + index;
    const int octave = floorDivide (index, n);
    return key.tonic + 12 * octave + key.intervals[(size_t) (index - octave * n)];
}
