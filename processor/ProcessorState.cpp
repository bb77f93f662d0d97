#include "processor/CantabelProcessor.h"

// A small state tree until the full project state lands.
void CantabelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const StateLock::Scoped sl (stateLock);
    juce::ValueTree root ("CantabelProject");
    root.setProperty ("partesVersion", 6, nullptr);
    root.setProperty ("style", style, nullptr);
    root.setProperty ("tempo", tempo, nullptr);
    root.setProperty ("key", key, nullptr);
    lastState = root;
    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void CantabelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto root = juce::ValueTree::fromXml (*xml);
    if (! root.hasType ("CantabelProject"))
        return;
    {
        const StateLock::Scoped sl (stateLock);
        style = juce::jlimit (0, 22, (int) root.getProperty ("style", style));
        tempo = juce::jlimit (20, 300, (int) root.getProperty ("tempo", tempo));
        key = juce::jlimit (0, 11, (int) root.getProperty ("key", key));
    }
    notifyStateChanged();
}
