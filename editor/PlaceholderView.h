#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CantabelProcessor;

// A tab's view until its own controls are built: a skin panel under the
// tab's name. It counts its refreshes so the editor's wiring can be checked.
class PlaceholderView : public juce::Component
{
public:
    PlaceholderView (CantabelProcessor& processor, const char* spanishTitle);

    void resized() override;

    int refreshCount = 0;

protected:
    // The area inside the panel, below its title.
    juce::Rectangle<int> panelContentArea() const;

    CantabelProcessor& processor;
    juce::GroupComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderView)
};
