#pragma once

#include "form/FormPlan.h"
#include "form/ScaleType.h"

#include <cstdint>

// The first inner section that can stand as the contrasting key area
// (between 15 % and 70 % of the piece, a unique name, no solo, not a
// retransition), or -1.
int32_t contrastingSectionIndex (const FormPlan& plan);

// The scale a section plays in: its own mode change, else the parallel
// scale at the contrasting section; scales without a parallel never change.
ScaleType sectionMode (const FormPlan& plan, int32_t sectionIndex, ScaleType pieceScale);
