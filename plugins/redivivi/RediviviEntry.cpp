/*
 * Gives the plugin host a new processor, which the host then owns.
 */
#include "plugins/redivivi/RediviviProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RediviviProcessor();
}
