#pragma once

#include "form/BaseMelodySettings.h"
#include "model/Note.h"

#include <cstdint>

// A phrase of 2, 4 or 8 bars from the settings: the best of `candidates`
// (2..32) candidates seeded from seed, scored by scoreMelody. ppq not
// positive counts as 480.
NoteList generateBaseMelody (const BaseMelodySettings& settings, uint32_t seed, int32_t ppq, int32_t candidates);

// One candidate, all of its draws from one mt19937 seeded with seed.
NoteList buildMelodyCandidate (const BaseMelodySettings& settings, uint32_t seed, int32_t ppq);

// Contour mode 4's pass: a leap of more than 7 semitones from the (already
// moved) note before moves the note one octave back, when it stays within
// 53..91 + tonicOffset.
void foldWideLeaps (NoteList& notes, int32_t tonicOffset);

// Root pitch class of the chord a bar implies: I-vi-IV-V (i-VI-iv-V in
// minor) with the dominant on the breath and penultimate bars and the tonic
// last.
int32_t implicitChordRoot (int32_t bar, int32_t phraseBars, int32_t tonic, bool minorScale);
// Quality of that chord: iii and vi in major, i and iv in minor.
bool implicitChordIsMinor (int32_t root, int32_t tonic, bool minorScale);
bool isChordTone (int32_t pitch, int32_t chordRoot, bool minorChord);
