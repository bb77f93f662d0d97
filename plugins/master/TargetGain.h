#pragma once

#include "plugins/master/PassRecord.h"

// The loudness the pass's output would have had with the gain changed by
// delta dB (0 or less): the glue's reduction at that gain from the pass's own
// forecast, and the limiter's work shrinking as the block's peaks come down
// towards the ceiling. NaN without the per-block record.
double forecastOutputLoudness (const PassResult& pass, double delta, double ceilingDb);
// The gain change in dB that brings the pass's output to the target. For
// output louder than the target it solves the forecast above, since the glue
// and the limiter relax once the gain drops; otherwise, or without the
// per-block record, it is neededGain.
double gainToTarget (const PassResult& pass, double target, double ceilingDb);
