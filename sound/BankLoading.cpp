#include "sound/MultiSampler.h"

#include "model/StoredValues.h"
#include "model/Texts.h"
#include "sound/BankReader.h"
#include "sound/BankSizeLimit.h"

bool MultiSampler::loadSoundBank (const juce::String& pathText)
{
    const juce::File path (pathText);
    // Shown in whole megabytes.
    if (!tembrel::bankWithinSizeLimit (path))
    {
        setStatus (path.getFileName() + trString (" pesa ") + juce::String (tembrel::bankFileBytes (path) / 1048576) +
                   trString (" MB y el limite son ") + juce::String (tembrel::maxBankMegabytes) +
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

void MultiSampler::readInstrumentMap (const juce::String& pathText, const tembrel::SF2File& newBank)
{
    instrumentMapActive = false;
    instrumentPresets.clear();
    partInstrumentPresets.clear();

    const juce::File path (pathText);
    const auto mapFile = (path.isDirectory() ? path : path.getParentDirectory()).getChildFile ("mapa.json");
    if (!mapFile.existsAsFile())
        return;
    const auto root = juce::JSON::parse (mapFile);
    if (!root.isObject())
        return;

    if (auto* instruments = root["instrumentos"].getDynamicObject())
        for (const auto& member : instruments->getProperties())
            if (const int preset = newBank.presetNamed (member.value.toString()); preset >= 0)
                instrumentPresets[intFromStoredText (member.name.toString())] = preset;

    if (auto* perPart = root["porParte"].getDynamicObject())
        for (const auto& member : perPart->getProperties())
            if (const int preset = newBank.presetNamed (member.value.toString()); preset >= 0)
                partInstrumentPresets[member.name.toString()] = preset;

    instrumentMapActive = !instrumentPresets.empty();
}
