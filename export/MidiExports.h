#pragma once

#include <string>
#include <vector>

class CantabelProcessor;

// The translated names of the first count parts, in part order.
std::vector<std::string> translatedPartNames (size_t count);

// The program's MIDI files in the export folder. Each returns false when
// there is nothing to write or a file could not be written, and remembers
// the file it wrote in the processor for dragging into a DAW.

// "orquesta.mid" with every part, then "orquesta_sin_melodia.mid" without
// the melody and its doublings; true when the first was written, with the
// processor's withoutMelodyMidiFailed telling whether the second was not.
bool exportOrchestraMidi (CantabelProcessor& processor);
// "pista_N.mid" (N = part + 1) with that part alone.
bool exportPartMidiFile (CantabelProcessor& processor, int part);
// "melodia_base.mid": the base melody as one track "Base" on channel 1.
bool exportBaseMelodyMidi (CantabelProcessor& processor);
