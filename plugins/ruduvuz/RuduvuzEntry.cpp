/*
 * Hands the plugin wrapper a new processor, which the caller owns.
 */
#include "plugins/ruduvuz/RuduvuzProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RuduvuzProcessor();
}
