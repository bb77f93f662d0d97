#pragma once

#include <juce_data_structures/juce_data_structures.h>

class CantabelProcessor;

// Hook for a product edition to keep its own state and tab.
class ExtensionProducto
{
public:
    virtual ~ExtensionProducto() = default;
    virtual void writeState (juce::ValueTree& root) { juce::ignoreUnused (root); }
    virtual void readState (const juce::ValueTree& root) { juce::ignoreUnused (root); }
    virtual bool hasExtensionTab() const { return false; }
};

std::unique_ptr<ExtensionProducto> createProductExtension (CantabelProcessor& processor);
