#pragma once

#include "model/Note.h"

#include <cstdint>
#include <vector>

// Scales one track's expression (CC11) events by its foreground correction
// of their bar, in dB; over the last half beat before a bar line the value
// glides toward the next bar's correction. Other controllers stay.
void shapeExpressionForForeground (ControllerList& events, const std::vector<double>& dB,
                                   const std::vector<int32_t>& barStarts, int ppq);
