#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class CantabelProcessor;
class ExtensionTab;

// Hook for a product edition to keep its own state and tab. The default
// edition does nothing; the editor and the state code still ask it.
class ExtensionProducto
{
public:
    virtual ~ExtensionProducto() = default;
    virtual void writeState (juce::ValueTree& root) { juce::ignoreUnused (root); }
    virtual void readState (const juce::ValueTree& root) { juce::ignoreUnused (root); }
    // Text shown above the orchestrate view's piano roll at a tick.
    virtual juce::String textAt (int tick) const
    {
        juce::ignoreUnused (tick);
        return {};
    }
    // The saved tab index may then reach one past the standard tabs.
    virtual bool allowsExtraTab() const { return false; }
    virtual std::unique_ptr<ExtensionTab> createTab();
    // Puts the base-melody, structure and recipes views under one tab.
    virtual bool groupsAdvancedTabs() const { return false; }
    // Name of the first tab before translation.
    virtual const char* firstTabName() const { return "Orquestar"; }

    bool hasExtensionTab() const { return allowsExtraTab(); }
};

std::unique_ptr<ExtensionProducto> createProductExtension (CantabelProcessor& processor);
