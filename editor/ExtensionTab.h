#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A tab supplied by a product edition through its extension hook.
class ExtensionTab : public juce::Component
{
public:
    ~ExtensionTab() override = default;
    // Spanish name; the editor translates it.
    virtual const char* tabTitle() const = 0;
    virtual void refresh() = 0;
    virtual bool wantsFile (const juce::String& path) const = 0;
    virtual void openFile (const juce::File& file) = 0;

    std::function<void()> onChanged;
};
