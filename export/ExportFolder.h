#pragma once

#include <juce_core/juce_core.h>

// The folder every export writes into: "Cantabel" inside the documents
// folder (else home, else the working directory), created when missing;
// the base folder itself when the child cannot be made.
juce::File exportFolder();
