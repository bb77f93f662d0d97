#pragma once

// The pieces of the wind, brass and doubling writers that tests and the
// other writers call on their own.

#include "harmony/CounterLines.h"
#include "orchestration/writer/PartWriterState.h"

// Four notes over the chord, one a quarter of it each, climbing through the
// chord's tones from near middle C.
void writeHarpArpeggio (PartWriterState& state, const ChordContext& chord);
// Two trumpets and two trombones kept below the melody, for loud band chords.
void writeCloseBrass (PartWriterState& state, const ChordContext& chord);

// Empties the part and fills it with the melody line (part 16), phrase by
// phrase inside low..high, every note at the velocity (1..127).
void replacePartWithMelody (PartWriterState& state, int part, int low, int high, int velocity);

// The first pitch below the note's within nine semitones that is a tone of
// the chord, else an octave down; the pitch itself when even that falls
// below low.
int pitchOutOfUnison (const Chord& chord, int pitch, int low);

// The voice's counter-melody over [start, end), kept below the melody.
CounterLineJob counterLineJobFor (const CounterVoice& voice, int start, int end);
