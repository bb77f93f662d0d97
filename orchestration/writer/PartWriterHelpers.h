#pragma once

// Everything a writer or pass of the part writer places pitches and reads
// chords, bars and beats with.

#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"
#include "orchestration/writer/BeatsAndTuning.h"
#include "orchestration/writer/ChordQueries.h"
#include "model/Hash.h"
#include "orchestration/writer/PartWriterState.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"
