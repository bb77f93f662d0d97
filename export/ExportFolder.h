#pragma once

#include <juce_core/juce_core.h>

// The folder every export writes into and every file dialog opens: "Cantabel"
// (in every language) inside the documents folder, both created when missing;
// the home folder when the documents folder cannot be made, the working
// directory when there is no home; the base folder itself when the child
// cannot be made.
juce::File exportFolder();
