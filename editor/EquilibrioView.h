#pragma once

#include "editor/PlaceholderView.h"

// The "Equilibrio" tab until its own controls land.
class EquilibrioView : public PlaceholderView
{
public:
    explicit EquilibrioView (CantabelProcessor& processor);

    // Re-reads the processor.
    void refreshFromProcessor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EquilibrioView)
};
