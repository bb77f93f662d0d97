#include "editor/RecipesView.h"

RecipesView::RecipesView (CantabelProcessor& p) : PlaceholderView (p, "Recetas") {}

void RecipesView::refreshRecipes()
{
    ++refreshCount;
}
