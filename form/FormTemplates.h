#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"

#include <string>
#include <vector>

// The eight classic templates; their nominal duration is 0, a style list
// gives its own.
std::vector<FormPlan> classicFormTemplates();
// The templates a style offers, in the order of the project's "structure"
// index; an out-of-range style offers "Miniatura ABA' 32" only.
std::vector<FormPlan> templatesForStyle (Style style);
// The template at an index of the style's list, the index held to the list.
FormPlan templateForStyleAt (Style style, int32_t index);
// First template of the style's list with exactly this name, or -1.
int32_t templateIndexByName (Style style, const std::string& name);
// Index in the style's list of a template stored by name or, without a name,
// by its classic index; 0 when neither finds one.
int32_t resolveTemplateIndex (Style style, int32_t storedIndex, const std::string& storedName);
