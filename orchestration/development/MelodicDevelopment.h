#pragma once

#include "form/BarMap.h"
#include "form/FormPlan.h"
#include "model/Melody.h"
#include "model/Note.h"

#include <cstdint>

// The melody laid over every section of the plan in absolute ticks of the
// bar map. Empty for an empty melody; never fails. The notes keep the
// melody's part index: the part writer files them under the guide.
NoteList developMelody (const Melody& melody, const FormPlan& plan, const BarMap& barMap, int32_t key, int32_t style);
