#pragma once

#include <juce_core/juce_core.h>

// Where sound banks are looked for: the installed banks that the program
// and the instrument plug-in share, then the asset folders.
juce::File bankRootFolder();
juce::File findInstalledBank();
juce::File findDefaultSoundBank();
// Appends the folder and then its parents, 10 entries at most, never the root.
void addFolderAndParents (juce::Array<juce::File>& list, const juce::File& folder);
