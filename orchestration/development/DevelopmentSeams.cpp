#include "orchestration/development/MelodyAlignment.h"

// Stand-in until the alignment pass is written: the line stays as developed.
void alignMelodyToHarmony (NoteList&, const FormPlan&, const BarMap&, int32_t, const Melody&, int32_t) {}
