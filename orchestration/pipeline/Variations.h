#pragma once

#include "orchestration/pipeline/GenerationRecords.h"

class CantabelProcessor;

// The seed of run i of one "Crear variaciones": the clock plus i * 7919,
// as 32 bits.
int variationSeed (int64_t clock, int run);

// "Variaciones generadas" and one line per variation, the active one
// starred; appended to the shown report, never stored with a variation.
juce::String variationList (const VariationSet& set);

// After an undo: the restored active index names a variation only when the
// restored parts are that variation's (the set itself is not undone).
void forgetVariationNotShown (CantabelProcessor& processor);
