#pragma once

#include "processor/Recipe.h"

#include <juce_core/juce_core.h>

#include <vector>

class CantabelProcessor;

// "recipes.cantabelrec" in the product's per-user data folder.
juce::File recipesFile();

// The recipes held by the text of a recipes file, in file order. Text that
// does not parse, or that declares a document type, holds none; so does an
// element without a name or whose form has no section.
std::vector<Recipe> parseRecipesText (const juce::String& xmlText);
std::vector<Recipe> readRecipesFile (const juce::File& file);

// The whole list as the XML text of the file (CR LF line ends).
juce::String recipesToText (const std::vector<Recipe>& recipes);
// Creates the folder and replaces the file through a temporary one; false
// when either fails, the old file then untouched.
bool writeRecipesFile (const juce::File& file, const std::vector<Recipe>& recipes);

// Parts whose preset is fixed (above 0).
int countFixedInstruments (const Recipe& recipe);

// False for a form that would read back from the file without sections.
bool formSurvivesRecipesFile (const FormPlan& form);

// Replaces the processor's list with the recipes file; a missing or broken
// file leaves the list empty.
void loadRecipes (CantabelProcessor& processor);
