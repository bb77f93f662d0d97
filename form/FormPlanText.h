#pragma once

#include "form/FormPlan.h"

#include <string>

// The sections of a plan as one line: records joined by ";", ten fields
// joined by "|" (name, bars, keyOffset, level, soloPart, dynamics, tempo,
// meterNum, meterDen, modeChange). A name's ";" and "|" are written as "\;"
// and "\|", and a backslash that would read as such an escape as "\\"; any
// other backslash stays as it is, so older texts read unchanged.
std::string formPlanToText (const FormPlan& plan);

// Reads text from a project or recipe: records of fewer than five fields are
// skipped, numbers are held to their ranges, a solo part outside 0..44 reads
// as -1. Only the sections are read; the other plan fields keep defaults.
FormPlan formPlanFromText (const std::string& text);
