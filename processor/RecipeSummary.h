#pragma once

#include "processor/Recipe.h"

#include <juce_core/juce_core.h>

// The one line the recipes list shows for a recipe, in the interface language
// except for the style name.
juce::String recipeSummary (const Recipe& recipe);
