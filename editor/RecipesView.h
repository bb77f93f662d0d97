#pragma once

#include "editor/PlaceholderView.h"

#include <functional>

// The "Recetas" tab until its own controls land.
class RecipesView : public PlaceholderView
{
public:
    explicit RecipesView (CantabelProcessor& processor);

    // Re-reads the processor.
    void refreshRecipes();

    std::function<void()> onRecipeLoaded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecipesView)
};
