/*
 * Hands the host a new MasterProcessor, which the caller then owns.
 */
#include "plugins/master/MasterProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MasterProcessor();
}
