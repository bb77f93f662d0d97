#include "processor/CantabelProcessor.h"

// Stands in until the base-melody generator lands: the themes stay as they are.
void CantabelProcessor::buildContrastingThemes (int seed)
{
    juce::ignoreUnused (seed);
}
