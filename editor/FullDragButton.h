#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Asks provider for files and, when it gives at least one path, starts an
// external drag of them from source (the target copies them). True when a
// drag started. On X11 the call returns at once and the drop comes later,
// so the files must stay where they are after it.
bool dragFilesOut (const std::function<bool (juce::StringArray&)>& provider, juce::Component& source);

// A button that hands files to another application by dragging them out of
// the window. The owner's provider runs on every press, so it may write the
// file first; when it refuses, the press is a plain click.
class FullDragButton : public juce::TextButton
{
public:
    FullDragButton();
    ~FullDragButton() override;

    void mouseDown (const juce::MouseEvent& e) override;

    std::function<bool (juce::StringArray&)> filesProvider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullDragButton)
};
