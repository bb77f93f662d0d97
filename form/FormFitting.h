#pragma once

#include "form/FormPlan.h"
#include "form/ScaleType.h"

#include <cstdint>

// Stretches or shrinks a template to about the target bars: a blues by whole
// twelve-bar choruses, any other form by sections of multiples of four bars.
FormPlan fitFormToBars (const FormPlan& templatePlan, int32_t targetBars);
// Moves the key areas of the classical forms to their minor-mode places.
void adaptKeyAreasToMinor (FormPlan& plan, ScaleType type);
// Varies a few key areas of the classical forms from the plan's seed.
void varyClassicalKeyAreas (FormPlan& plan);
// The first inner section that can stand as the contrasting key area, or -1.
int32_t contrastingSectionIndex (const FormPlan& plan);
// The scale type a section plays in.
ScaleType sectionMode (const FormPlan& plan, int32_t index, ScaleType pieceType);
