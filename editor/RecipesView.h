#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CantabelProcessor;
struct Recipe;

// The "Recetas" tab: the per-user list of named generation settings, saved
// from the current project, loaded, renamed and deleted. Controls are public
// so that tests press them as a user would.
class RecipesView : public juce::Component
{
public:
    explicit RecipesView (CantabelProcessor& processor);
    ~RecipesView() override;

    // Re-reads the list; the selection follows its name.
    void refreshRecipes();
    void showRecipeDetails();
    void resized() override;

    void saveAction();
    void loadAction();
    void renameAction();
    void deleteAction();

    // What a recipe holds, as the details label shows it.
    static juce::String recipeDetails (const CantabelProcessor& processor, const Recipe& recipe);
    static juce::String helpText();

    std::function<void()> onRecipeLoaded;
    int selectedRecipe = -1;

    CantabelProcessor& processor;
    juce::ComboBox recipeList;
    juce::TextButton saveButton, loadButton, renameButton, deleteButton;
    juce::GroupComponent recipesGroup, contentsGroup, helpGroup;
    juce::TextEditor nameField;
    juce::Label nameLabel, detailsLabel;
    juce::TextEditor helpEditor;
    int refreshCount = 0;

private:
    const Recipe* selected() const;
    // What the details label says for the current selection.
    juce::String detailsText() const;
    // Whether the list holds every recipe's name and the selection.
    bool listShowsRecipes() const;

    juce::String shownDetails;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecipesView)
};
