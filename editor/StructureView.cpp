#include "editor/StructureView.h"

StructureView::StructureView (CantabelProcessor& p) : PlaceholderView (p, "Estructura") {}

void StructureView::refresh()
{
    ++refreshCount;
}
