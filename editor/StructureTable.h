#pragma once

// The arithmetic of the "Estructura" tab that needs no window: the column
// layout of a section row, the chords of the last piece per section and
// their compact text, and the default tempo of a style.

#include "form/FormPlan.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct ColumnSpan
{
    int start = 0;
    int end = 0;

    int width() const { return end > start ? end - start : 0; }
};

struct StructureColumns
{
    bool oneLine = false;
    ColumnSpan name, bars, metre, tempo, key, level, dynamics, transposition, solo, buttons;
    // Two-line layout only: the captions before the line-2 combo boxes.
    ColumnSpan levelCaption, dynamicsCaption, transpositionCaption, soloCaption;
};

// Columns of a row a pixels wide: one line above 995, two lines below.
StructureColumns tableColumns (int rowWidth);

struct SectionChordLine
{
    int bars = 0;
    juce::String chords;
};

// The section lines of the last generation's report ("…(N c, …): chords"),
// or nothing when they do not match the last plan and the edited form
// section by section.
std::vector<SectionChordLine> sectionChordLines (const std::string& report, const FormPlan& lastPlan,
                                                 const FormPlan& editedForm);

// A chord list with its longest early repetition folded: "(Do  –  Sol) ×3".
juce::String compactChordText (const juce::String& chords);

int styleDefaultTempo (int style);
