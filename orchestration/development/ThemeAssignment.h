#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"

#include <string>
#include <vector>

// Readings of section names that decide which theme each section plays.
bool isSongFormStyle (Style style);
bool isRomanNumeralName (const std::string& text);
bool isRepriseName (const std::string& normalisedName);
int songSectionKind (const std::string& name);
int climaxSectionIndex (const FormPlan& plan);
std::vector<int> assignThemesToSections (const FormPlan& plan, Style style, int themeCount);
