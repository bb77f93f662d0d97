#include "editor/BounceView.h"

BounceView::BounceView (CantabelProcessor& p) : PlaceholderView (p, "Exportación") {}

void BounceView::refreshFromProcessor()
{
    ++refreshCount;
}
