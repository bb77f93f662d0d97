#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// A fixed number of chords per bar chosen from the style's candidates, with
// V-I over the last two bars of every section of two bars or more.
ChordList ruleBasedChords (const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t style,
                           int32_t key, int32_t scale, const std::vector<double>& intensity);
