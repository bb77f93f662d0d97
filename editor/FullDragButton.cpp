#include "editor/FullDragButton.h"

FullDragButton::FullDragButton() = default;

FullDragButton::~FullDragButton() = default;
