#pragma once

#include "editor/PlaceholderView.h"

#include <functional>

// The "Estructura" tab until its own controls land.
class StructureView : public PlaceholderView
{
public:
    explicit StructureView (CantabelProcessor& processor);

    // Re-reads the processor.
    void refresh();

    std::function<void()> onFormChanged;
    std::function<void()> onGenerate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StructureView)
};
