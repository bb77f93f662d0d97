#pragma once

#include "form/FormPlan.h"
#include "form/Style.h"
#include "model/Note.h"

#include <cstdint>
#include <vector>

// Small arithmetic of the generation pipeline.
int32_t barTicks (int32_t ppq, int32_t num, int32_t den);
// Tempo that plays that many bars in the duration: ceil(bars * qpb * 60 / d).
int32_t tempoForBars (int32_t bars, double quartersPerBar, double durationSeconds);
int32_t planTotalBars (const FormPlan& plan);
double planNominalSeconds (const FormPlan& plan);
bool isMelodyClashExempt (int part, Style style);
int32_t noteCount (const NoteList& notes);
int32_t totalNoteCount (const std::vector<NoteList>& parts);

// Which texture variant a generation keeps: 0 full, 1 thinned, 2 reduced,
// from the texture target and the three scores. Ties go to full, and thinned
// wins a tie with reduced.
int chooseTexture (int textureTarget, double full, double thinned, double reduced);
