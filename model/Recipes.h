#pragma once

class CantabelProcessor;

// Reads the recipes file into the processor's list; a missing file leaves
// the list empty.
void loadRecipes (CantabelProcessor& processor);
