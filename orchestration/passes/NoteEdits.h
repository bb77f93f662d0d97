#pragma once

// The note edits and small questions every refinement pass shares. The
// melody is part 16; a note sounds at t when start <= t < start + length.

#include "harmony/Chord.h"
#include "model/Note.h"
#include "orchestration/passes/NotesByTime.h"
#include "orchestration/passes/RefinementState.h"

#include <cstdint>
#include <vector>

// Notes starting in [from, to) go; a note ringing into from ends there.
void clearPartWindow (std::vector<NoteList>& parts, int part, int32_t from, int32_t to);
// The part outside [from, to) (ringing notes cut at from) plus the new
// notes, sorted by start.
void replacePartWindow (std::vector<NoteList>& parts, int part, int32_t from, int32_t to, const NoteList& notes);
// The part doubles the melody in [from, to), phrase by phrase shifted into
// [low, high], velocities dropped by velocityDrop down to 30.
void doubleMelody (const DoublingContext& context, int part, int32_t from, int32_t to, int32_t shift, int32_t low,
                   int32_t high, int32_t velocityDrop, bool dropOutside);

// Some melody note starts in the window and every one (or at least 80 %) of
// them lies in [low, high].
bool melodyWithinRange (const NoteList& melody, int32_t from, int32_t to, int32_t low, int32_t high);
bool melodyMostlyWithinRange (const NoteList& melody, int32_t from, int32_t to, int32_t low, int32_t high);
bool farFromAll (const std::vector<int32_t>& pitches, int32_t pitch, int32_t distance);
bool partIsSilentIn (const NoteList& part, int32_t from, int32_t to);
int32_t melodyPitchAt (const NoteList& melody, int32_t tick); // -1 when none sounds
bool sharesMelodyPitchClass (const NoteList& melody, const Note& note);
// The same over the melody indexed once; the melody is in start order.
int32_t melodyPitchAt (const NotesByTime& melody, int32_t tick);
bool sharesMelodyPitchClass (const NotesByTime& melody, const Note& note);
// Mean velocity of the horns (parts 4 and 44) sounding at the note's start; -1 when none.
int32_t hornVelocityAt (const std::vector<NoteList>& parts, const Note& note);
// The same over the horns' notes indexed once, for passes asking per note.
int32_t hornVelocityAt (const NotesByTime& horns, const Note& note);
bool containsValue (const std::vector<int32_t>& list, int32_t value);
int32_t chordFifthPitchClass (const Chord& chord);

// The notes starting in [from, to), in list order.
NoteList notesStartingIn (const NoteList& notes, int32_t from, int32_t to);
// h := seed, then h := h x 31 + pitch over the notes, wrapping in 32 bits.
uint32_t foldPitches (uint32_t seed, const NoteList& notes);
