#pragma once

// Everything a writer or pass of the part writer places pitches and reads
// chords, bars and beats with.

#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"
#include "orchestration/BeatsAndTuning.h"
#include "orchestration/ChordQueries.h"
#include "orchestration/Hash.h"
#include "orchestration/PartWriterState.h"
#include "orchestration/PartsBarsSections.h"
#include "orchestration/PitchPlacement.h"
