#include "editor/BaseGenView.h"

BaseGenView::BaseGenView (CantabelProcessor& p) : PlaceholderView (p, "Melodía base") {}

void BaseGenView::refresh()
{
    ++refreshCount;
}
