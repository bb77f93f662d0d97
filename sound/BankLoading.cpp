#include "sound/MultiSampler.h"

#include "model/Texts.h"
#include "sound/BankReader.h"

namespace
{
constexpr int64_t maxBankMegabytes = 600;
}

bool MultiSampler::loadSoundBank (const juce::String& pathText)
{
    const juce::File path (pathText);
    const int64_t megabytes = path.isDirectory() ? 0 : path.getSize() / 1048576;
    if (megabytes > maxBankMegabytes)
    {
        setStatus (path.getFileName() + trString (" pesa ") + juce::String (megabytes) +
                   trString (" MB y el limite son ") + juce::String (maxBankMegabytes) +
                   trString (". Un banco mas pequeno, o menos partes sonando a la vez."));
        return false;
    }

    auto fresh = std::make_shared<tembrel::SF2File>();
    juce::String error;
    if (!tembrel::readBank (*fresh, path, error))
    {
        setStatus (error);
        return false;
    }

    installBank (fresh);
    setStatus ({});
    readInstrumentMap (pathText, *fresh);
    setDefaultPartPresets();
    preloadPartPresets();
    return true;
}

void MultiSampler::readInstrumentMap (const juce::String&, const tembrel::SF2File&)
{
    instrumentMapActive = false;
    instrumentPresets.clear();
    partInstrumentPresets.clear();
}
