/*
 * Plain value that holds one saved setup: the form plan, the overall choices and per-part arrays
 * that all share the part number as index.
 */
#pragma once

#include "form/FormPlan.h"
#include "model/libbase/PartCatalogue.h"

#include <juce_core/juce_core.h>

struct Recipe
{
    juce::String name;
    int style = 0;
    int structure = 0;
    int texture = -1;
    bool full = true;
    bool autoInstr = true;
    FormPlan form;
    std::array<int, partCount> preset {};
    std::array<int, partCount> morphB {};
    std::array<int, partCount> articulation {};
    std::array<juce::String, partCount> presetName;
    std::array<juce::String, partCount> morphName;
    std::array<float, partCount> gain {};
    std::array<float, partCount> morphMix {};
    float master = 1.0f;
    float reverb = 0.16f;
    float artic = 1.0f;
    /* Derived from preset, counting values above 0; recomputed on reading and not stored in the
       file. */
    int fixedInstruments = 0;
};
