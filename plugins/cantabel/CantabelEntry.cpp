#include "processor/CantabelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The standalone window shows before a large default bank is read; a
    // host may render as soon as it has the plug-in, so there it is read now.
    const bool standalone = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    return new CantabelProcessor (standalone ? CantabelProcessor::DefaultBank::inBackground
                                             : CantabelProcessor::DefaultBank::read);
}
