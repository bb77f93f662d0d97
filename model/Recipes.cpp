/*
 * Empties the processor's recipe list, dropping whatever it held before.
 */
#include "model/Recipes.h"

#include "processor/CantabelProcessor.h"

void loadRecipes (CantabelProcessor& p)
{
    p.recipes.clear();
}
