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

// What the development knows of every section before it asks for its role.
struct SectionRoles
{
    const FormPlan* plan = nullptr;
    Style style = 0;
    std::vector<int> themes; // one per section
    int variantCount = 1;    // the melody and the themes in use
    int climax = -1;
};

SectionRoles sectionRolesFor (const FormPlan& plan, Style style, int variantCount, int themeCount);
// The theme a section plays, capped at the variants there are.
int sectionVariant (const SectionRoles& roles, int section);
// 0 literal, 1 inversion, 2 sequence, 3 alternate retrograde.
int developmentTreatment (const SectionRoles& roles, int section);
// The earlier section whose phrases this one restates, or -1.
int reusedSectionFor (const SectionRoles& roles, int section);
bool leadsBackToReturn (const SectionRoles& roles, int section);
