#pragma once

#include "editor/PlaceholderView.h"

// The "Exportación" tab until its own controls land.
class BounceView : public PlaceholderView
{
public:
    explicit BounceView (CantabelProcessor& processor);

    // Re-reads the processor.
    void refreshFromProcessor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BounceView)
};
