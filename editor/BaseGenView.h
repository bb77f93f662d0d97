#pragma once

#include "editor/PlaceholderView.h"

#include <functional>

// The "Melodía base" tab until its own controls land.
class BaseGenView : public PlaceholderView
{
public:
    explicit BaseGenView (CantabelProcessor& processor);

    // Re-reads the processor.
    void refresh();

    std::function<void()> onBaseChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseGenView)
};
