/*
 * Gives the JUCE wrapper a new processor, which it then owns.
 */
#include "plugins/instrument/TembrelAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new mirelune::TembrelAudioProcessor();
}
