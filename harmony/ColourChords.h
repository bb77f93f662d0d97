#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/Chord.h"
#include "model/Note.h"

#include <cstdint>

// Film colour: sevenths, suspensions and added ninths on plain chords, by a
// hash of each chord's start and root.
void colourChords (ChordList& chords, const NoteList& notes, const FormPlan& plan, const BarMap& barMap, int32_t key,
                   int32_t scale, double amount);
