#include "balance/libdsp/LoudnessUnits.h"

#include <cmath>

double powerToLufs (double meanSquare)
{
    // A NaN mean square stays NaN: a broken reading never passes for silence.
    return -0.691 + 10.0 * std::log10 (meanSquare < 1e-20 ? 1e-20 : meanSquare);
}
