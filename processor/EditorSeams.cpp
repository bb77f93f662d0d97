// Stand-ins for processor operations whose subsystems have not landed yet.
// Each refuses with the project left unchanged, so the editor's failure
// path runs; the real reader or writer replaces the whole function.
#include "processor/CantabelProcessor.h"

bool CantabelProcessor::saveProjectFile (const juce::File& file)
{
    juce::ignoreUnused (file);
    return false;
}

bool CantabelProcessor::loadProjectFile (const juce::File& file)
{
    juce::ignoreUnused (file);
    return false;
}
