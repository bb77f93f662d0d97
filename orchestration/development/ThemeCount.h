#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"

// How many themes (1 to 3) a form uses, given the melody's extra themes.
int themeCountForForm (const FormPlan& plan, Style style, int extraThemes);
