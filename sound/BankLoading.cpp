/*
 * Reads a sound bank from disk, publishes it to the sampler and works out which preset each
 * instrument number plays. loadSoundBank runs both halves in one call; a caller can also run
 * readSoundBank on a worker and pass the result to useSoundBank. The instrument map comes from the
 * bank's own map file, or from the General MIDI table when that file gives no instruments and the
 * bank holds the General MIDI set.
 */
#include "sound/MultiSampler.h"

#include "model/libbase/StoredValues.h"
#include "model/libbase/Texts.h"
#include "sound/libsound/BankMap.h"
#include "sound/libsound/BankReader.h"
#include "sound/BankSizeLimit.h"
#include "sound/GeneralMidiMap.h"

bool MultiSampler::loadSoundBank (const juce::String& pathText)
{
    juce::String error;
    auto fresh = readSoundBank (pathText, error);
    if (fresh == nullptr)
    {
        bankLoadFailed (error);
        return false;
    }
    // Reached only with a complete bank, so a failed read leaves the current bank and its map
    // untouched.
    useSoundBank (std::move (fresh), pathText, true);
    return true;
}

std::shared_ptr<tembrel::SF2File> MultiSampler::readSoundBank (const juce::String& pathText, juce::String& error)
{
    const juce::File path (pathText);
    // Shown in whole megabytes.
    if (!tembrel::bankWithinSizeLimit (path))
    {
        // The integer division rounds down, so a file of 700.9 MB is shown as 700.
        error = path.getFileName() + trString (" pesa ") + juce::String (tembrel::bankFileBytes (path) / 1048576) +
                trString (" MB y el limite son ") + juce::String (tembrel::maxBankMegabytes) +
                trString (". Un banco mas pequeno, o menos partes sonando a la vez.");
        return nullptr;
    }

    auto fresh = std::make_shared<tembrel::SF2File>();
    if (!tembrel::readBank (*fresh, path, error))
        return nullptr;
    return fresh;
}

void MultiSampler::useSoundBank (std::shared_ptr<const tembrel::SF2File> fresh, const juce::String& pathText,
                                 bool preload)
{
    const auto& newBank = *fresh;
    // The order matters: installBank clears the old maps, the new map is read next, the default
    // presets are looked up through that map, and preloading then reads the samples of those
    // presets.
    installBank (fresh);
    setStatus ({});
    readInstrumentMap (pathText, newBank);
    setDefaultPartPresets();
    if (preload)
        preloadPartPresets();
    else
        wakePresetLoader();
}

void MultiSampler::bankLoadFailed (const juce::String& reason)
{
    setStatus (reason);
}

void MultiSampler::readInstrumentMap (const juce::String& pathText, const tembrel::SF2File& newBank)
{
    instrumentMapActive = false;
    generalMidiMapActive = false;
    instrumentPresets.clear();
    partInstrumentPresets.clear();

    readMapFile (pathText, newBank);
    // A map file that yields no general instruments counts as no map, even if it had per-part
    // entries.
    if (!instrumentMapActive && newBank.holdsGeneralMidiSet())
        useGeneralMidiMap (newBank);
}

void MultiSampler::useGeneralMidiMap (const tembrel::SF2File& newBank)
{
    // Drops per-part entries a map file may have left, so the two sources never mix.
    instrumentPresets.clear();
    partInstrumentPresets.clear();
    const auto& map = generalMidiMap();
    // A sound the bank lacks gives a negative preset and is left out; the lookup later falls back
    // to preset 0 for it.
    for (const auto& [instrument, sound] : map.instruments)
        if (const int preset = newBank.presetWithBankProgram (sound.bank, sound.program); preset >= 0)
            instrumentPresets[instrument] = preset;
    // The key is text such as "7:34" for part 7 and instrument 34, the form
    // presetForPartInstrument builds.
    for (const auto& [key, sound] : map.partInstruments)
        if (const int preset = newBank.presetWithBankProgram (sound.bank, sound.program); preset >= 0)
            partInstrumentPresets[juce::String (key.first) + ":" + juce::String (key.second)] = preset;
    instrumentMapActive = !instrumentPresets.empty();
    generalMidiMapActive = instrumentMapActive;
}

void MultiSampler::readMapFile (const juce::String& pathText, const tembrel::SF2File& newBank)
{
    const auto root = readBankMap (juce::File (pathText));
    if (!root.isObject())
        return;

    if (auto* instruments = root["instrumentos"].getDynamicObject())
        for (const auto& member : instruments->getProperties())
            if (const int preset = newBank.presetNamed (member.value.toString()); preset >= 0)
                instrumentPresets[intFromStoredText (member.name.toString())] = preset;

    // Member names are used as keys unchanged, so they must be written "part:instrument" without
    // spaces to be found.
    if (auto* perPart = root["porParte"].getDynamicObject())
        for (const auto& member : perPart->getProperties())
            if (const int preset = newBank.presetNamed (member.value.toString()); preset >= 0)
                partInstrumentPresets[member.name.toString()] = preset;

    instrumentMapActive = !instrumentPresets.empty();
}
