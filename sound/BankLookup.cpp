/*
 * Builds the path of the bank folder and lists a folder with its ancestors.
 */
#include "sound/BankLookup.h"

#include "platform/SystemPaths.h"

juce::File bankRootFolder()
{
    return platform::localAppDataFolder().getChildFile ("Mirelune").getChildFile ("Bancos");
}

juce::File findInstalledBank()
{
    return {};
}

juce::File findDefaultSoundBank()
{
    return {};
}

// Adds the nearest folder first, ten at most, and stops before the root, whose parent is itself.
void addFolderAndParents (juce::Array<juce::File>& list, const juce::File& folder)
{
    auto f = folder;
    for (int i = 0; i < 10 && f != juce::File() && f.getParentDirectory() != f; ++i)
    {
        list.add (f);
        f = f.getParentDirectory();
    }
}
