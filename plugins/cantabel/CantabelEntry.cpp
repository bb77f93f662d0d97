#include "processor/CantabelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CantabelProcessor();
}
