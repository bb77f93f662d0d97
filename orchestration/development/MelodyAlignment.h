#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/HarmonicSlot.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <cstdint>

// Moves notes of the developed line onto the chord tones of the form's fixed
// harmonic slots; the slots themselves are thrown away.
void alignMelodyToHarmony (NoteList& line, const FormPlan& plan, const BarMap& barMap, int32_t key,
                           const Melody& melody, int32_t style);

// The moves themselves, over slots already laid out: first notes of fixed
// slots within two semitones, held phrase endings and, in classical styles,
// section arrivals on the key and cadential six-fours.
void alignLineToSlots (NoteList& line, const HarmonicSlotList& slots, bool classical);
