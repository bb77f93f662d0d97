#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "harmony/HarmonicSlot.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// The slots of the whole form in time order with the cadence plan written in.
HarmonicSlotList layoutHarmonicSlots (const FormPlan& plan, const BarMap& barMap, int32_t style, int32_t key,
                                      int32_t scale, int32_t ppq, int32_t meterDen,
                                      const std::vector<double>& intensity, double bpm);

CadenceKind groupCadenceKind (const FormPlan& plan, int32_t sectionIndex, int32_t groupIndex, int32_t groupCount,
                              int32_t style, double intensity);

// The pitch class is a step of the slot's scale on the slot's key.
bool inSlotScale (const HarmonicSlot& slot, int32_t pc);

// Phrase group lengths in bars of one section.
std::vector<int32_t> sectionPhraseGroups (const FormPlan& plan, int32_t sectionIndex, int32_t style);

// Sequences, Phrygian half cadences, V of V and cadential six-fours; may add slots.
void planAppliedDominants (HarmonicSlotList& slots, const NoteList& notes, const BarMap& barMap, int32_t style,
                           int32_t ppq, int32_t meterDen);
