#include "model/ExtensionProducto.h"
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
    juce::ValueTree window ("Ventana");
    window.setProperty ("pestana", pestana, nullptr);
    window.setProperty ("ancho", ancho, nullptr);
    window.setProperty ("alto", alto, nullptr);
    root.appendChild (window, nullptr);
    if (productExtension != nullptr)
        productExtension->writeState (root);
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
        const auto window = root.getChildWithName ("Ventana");
        const bool extraTab = productExtension != nullptr && productExtension->allowsExtraTab();
        pestana = juce::jlimit (0, extraTab ? 6 : 5, (int) window.getProperty ("pestana", 0));
        ancho = juce::jlimit (560, 4096, (int) window.getProperty ("ancho", 680));
        alto = juce::jlimit (620, 4096, (int) window.getProperty ("alto", 800));
        if (productExtension != nullptr)
            productExtension->readState (root);
    }
    notifyStateChanged();
}
