#pragma once

#include <juce_data_structures/juce_data_structures.h>

class CantabelProcessor;
class MultiSampler;

// The layout version of part numbers this program writes.
constexpr int currentPartsLayout = 6;
// The step of track numbers (variant * step + part) this program writes.
constexpr int currentTrackStep = 45;

// The whole project as one tree of type "CantabelProject", always in the
// current layout. Holds the state lock; changes nothing.
juce::ValueTree writeProjectState (CantabelProcessor& processor);

// Applies a tree of any layout, an empty one included: missing keys take
// their defaults (or keep the member, for the settings that keep), every
// number is held to its range and nothing read from the tree indexes or
// sizes anything before it is checked. Holds the state lock.
void readProjectState (CantabelProcessor& processor, const juce::ValueTree& tree);

// The final checks of a read; called by readProjectState under its lock.
void clampProjectSettings (CantabelProcessor& processor);

// The path of the bank the sampler plays, empty when none.
juce::String currentBankPath (const MultiSampler& sampler);
