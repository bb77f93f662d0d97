#pragma once

#include <cstdint>
#include <vector>

class CantabelProcessor;

// Start tick of every bar of the current piece, from the processor's
// timeline; empty without one.
std::vector<int32_t> currentBarStarts (const CantabelProcessor& processor);

#include "form/FormPlan.h"

// The structure view's actions on the user's edited form.
void applyEditedForm (CantabelProcessor& processor);
void revertToTemplateForm (CantabelProcessor& processor);
void resetEditedForm (CantabelProcessor& processor);
// The form offered for the current style at a template index: the melody's
// own form when the melody is taken whole, else the style's template.
FormPlan formForCurrentStyle (const CantabelProcessor& processor, int32_t templateIndex);
