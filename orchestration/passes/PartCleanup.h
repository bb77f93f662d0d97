#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <cstdint>
#include <utility>
#include <vector>

// Brass re-entries and the final chord shaped by the section levels.
void applySectionDynamics (std::vector<NoteList>& parts, const FormPlan& plan, const BarMap& barMap);

// Notes moved by octaves into the user's ranges (pairs lowest, highest; -1
// unset); a note that cannot fit is dropped. Returns how many moved or went.
int32_t foldPartsIntoRange (std::vector<NoteList>& parts, const std::vector<std::pair<int32_t, int32_t>>& ranges);

// Melodic augmented seconds of accompaniment lines moved to a chord tone.
void repairAugmentedSeconds (std::vector<NoteList>& parts, const ChordList& chords, const FormPlan& plan,
                             const BarMap& barMap, int32_t tonic, int32_t style);

// Jumps of controller values turned into short ramps.
void smoothControllerRamps (ControllerList& events, int32_t ppq);

// The notes starting in [from, to) placed phrase by phrase, one octave
// choice per phrase.
NoteList copyPhrasesIntoRange (const NoteList& source, int32_t from, int32_t to, int32_t base, int32_t low,
                               int32_t high, bool drop, const BarMap& barMap, int32_t minimumRest);

// A pattern repeated from tick 0 until four bars are filled.
Melody tilePatternToFourBars (const Melody& pattern);
