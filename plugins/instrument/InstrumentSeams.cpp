#include "plugins/instrument/TembrelAudioProcessor.h"

#include "sound/BankLookup.h"

namespace mirelune
{
juce::File findDefaultInstrumentBank()
{
    // Stand-in until the full search: the downloaded bank only.
    const auto installed = findInstalledBank();
    return installed.isDirectory() ? installed : juce::File();
}
} // namespace mirelune
