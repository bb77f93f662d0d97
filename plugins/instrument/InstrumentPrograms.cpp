#include "plugins/instrument/TembrelAudioProcessor.h"

#include "model/libbase/StoredValues.h"
#include "model/libbase/XmlScreen.h"

#include <cmath>
#include <limits>

namespace
{
// Each saved parameter value as the number the parameter will hold, inside
// its range. A value that is no finite number reads as a missing one, the
// default: the framework would hand a NaN past every clamp.
void holdParametersToRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    const juce::Identifier valueId ("value");
    for (auto child : state)
    {
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || !child.hasProperty (valueId))
            continue;
        const double value = doubleFromStoredText (child.getProperty (valueId).toString().trim())
                                 .value_or (std::numeric_limits<double>::quiet_NaN());
        const auto& range = parameter->getNormalisableRange();
        const float held = std::isfinite (value)
                               ? parameter->convertFrom0to1 (parameter->convertTo0to1 (
                                     (float) juce::jlimit ((double) range.start, (double) range.end, value)))
                               : parameter->convertFrom0to1 (parameter->getDefaultValue());
        child.setProperty (valueId, (double) held, nullptr);
    }
}
} // namespace

// The bank's presets as the host's programs, their choice by index and by
// MIDI bank and program, and the host state.
namespace mirelune
{
bool TembrelAudioProcessor::hasBank()
{
    const juce::ScopedLock sl (bankLock);
    return bank != nullptr;
}

std::shared_ptr<const tembrel::SF2File> TembrelAudioProcessor::bankInUse()
{
    const juce::ScopedLock sl (bankLock);
    return bank;
}

juce::String TembrelAudioProcessor::currentBankName()
{
    const juce::ScopedLock sl (bankLock);
    return bank != nullptr ? juce::File (bank->path).getFileName() : juce::String();
}

int TembrelAudioProcessor::getNumPrograms()
{
    // A VST3 host counts the programs once, right after construction, and
    // offers program changes only when there are several: the default bank
    // must be in by then.
    if (onSetUpThread())
        ensureDefaultBank();
    const juce::ScopedLock sl (bankLock);
    return bank != nullptr ? juce::jmax (1, bank->presetCount()) : 1;
}

const juce::String TembrelAudioProcessor::getProgramName (int index)
{
    if (onSetUpThread())
        ensureDefaultBank();
    const juce::ScopedLock sl (bankLock);
    if (bank == nullptr || index < 0 || index >= bank->presetCount())
        return {};
    const auto& preset = bank->presets[(size_t) index];
    return preset.bank != 0 ? juce::String (preset.bank) + ":" + preset.name : preset.name;
}

void TembrelAudioProcessor::setPresetIndexLocked (int index)
{
    if (bank == nullptr)
        return;
    const int stored = index < 0 ? 0 : juce::jmin (index, juce::jmax (0, bank->presetCount() - 1));
    presetIndex.store (stored);
    if (currentSound != nullptr)
        currentSound->preset.store (stored);
}

void TembrelAudioProcessor::selectPreset (int index)
{
    {
        const juce::ScopedLock sl (bankLock);
        setPresetIndexLocked (index);
    }
    sendChangeMessage();
}

void TembrelAudioProcessor::selectPresetByBankProgram (int bankNumber, int programNumber)
{
    const juce::ScopedLock sl (bankLock);
    if (bank == nullptr)
        return;
    int found = -1;
    found = bank->presetWithBankProgram (bankNumber, programNumber);
    // A bank select to a variation bank that lacks the program plays the
    // program itself, as General MIDI players do.
    if (found < 0 && bankNumber != 0 && bank->holdsGeneralMidiSet())
        found = bank->presetWithBankProgram (0, programNumber);
    if (found < 0 && programNumber < bank->presetCount())
        found = programNumber;
    if (found < 0)
        return;
    setPresetIndexLocked (found);
    // A change message would post to the message queue, which may allocate:
    // the editor's timer passes it on.
    audioPresetChanged.store (true);
    hostPresetChanged.store (true);
}

void TembrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    parameters.state.setProperty ("presetIndex", (int) presetIndex.load(), nullptr);
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TembrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Screened, bytes and all, before the framework's parser sees it.
    const auto text = xmlBlockText (data, sizeInBytes);
    const auto xml = parseScreenedXml (text.data(), text.size());
    // Another plug-in's state, or none, must not reset this one.
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()))
        return;
    auto state = juce::ValueTree::fromXml (*xml);
    holdParametersToRange (state, parameters);
    parameters.replaceState (state);

    const juce::String path = parameters.state.getProperty ("sf2Path").toString();
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
    {
        defaultBankPending = false;
        juce::String ignored;
        loadInstrumentBank (path, ignored);
    }
    else
    {
        ensureDefaultBank();
    }
    selectPreset ((int) parameters.state.getProperty ("presetIndex", 0));
}
} // namespace mirelune
