#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A button that hands files to another application by dragging them out of
// the window. Its owner sets the provider, which writes the files and adds
// their paths; until the drag itself is built a press is a plain click.
class FullDragButton : public juce::TextButton
{
public:
    FullDragButton();
    ~FullDragButton() override;

    std::function<bool (juce::StringArray&)> filesProvider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullDragButton)
};
