#include "editor/EquilibrioView.h"

EquilibrioView::EquilibrioView (CantabelProcessor& p) : PlaceholderView (p, "Equilibrio") {}

void EquilibrioView::refreshFromProcessor()
{
    ++refreshCount;
}
