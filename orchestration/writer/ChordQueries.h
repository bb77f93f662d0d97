#pragma once

// Chord-tone questions the part writer and its passes ask. The chord tones
// themselves (root, third, fifth, seventh) are the voicing's chordTones, and
// the added tone is chordAddedTone (harmony/Chord.h).

#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"
#include "model/Note.h"

#include <span>
#include <vector>

// The pitch class held in the bass under the chord: its pedal, else the bass
// of an inversion or slash chord; -1 when the root is simply in the bass.
int chordBassPitchClass (const Chord& chord);

// The class on top of the texture, the one violins I play under the chord:
// the seventh of an impressionist (style 3) seventh chord, else the root.
int topPitchClass (int style, const Chord& chord, const ChordTones& tones);

// Root, third or fifth, or the seventh when the chord has its seventh flag.
bool isChordMember (const Chord& chord, int pitch);
// The pitch's class is among the first n entries; false for n <= 0.
bool isInPitchClassSet (int n, std::span<const int> pitchClasses, int pitch);
bool isScaleTone (const std::vector<int>& scale, int tonic, int pitch);
bool isRootOrScaleTone (const std::vector<int>& scale, const Chord& chord, int tonic, int pitch);

// Chords come in time order. The last chord starting at or before the tick;
// nullptr before the first chord.
const Chord* chordAtTick (const ChordList& chords, int tick);
// As chordAtTick, the first chord before it; nullptr only for no chords.
const Chord* chordAtOrFirst (const ChordList& chords, int tick);
// The chord sounding at the tick has a bass pitch class; false when none sounds.
bool chordHasBassAt (const ChordList& chords, int tick);

// From the ceiling down to the floor, the first chord member that rubs
// against no melody note heard under the chord (a second or a ninth, or two
// octaves and a semitone); -1 when none.
int chordToneBelowClear (const ChordTones& tones, const Chord& chord, const NoteList& melody, int ppq, int ceiling,
                         int floor);

// 30 for a leading tone that does not rise a semitone, plus 30 for a seventh
// that does not fall a step.
int tendencyPenalty (bool leadingTone, int leadingPc, bool seventh, int seventhPc, int previous, int next);

namespace partwriter
{
// Voice A moves a1 -> a2 and voice B b1 -> b2, both the same way, from a
// unison, fifth or octave to a unison, fifth or octave (compounds included);
// a voice that stays never counts. Unlike the voicing's test of the same name
// a fifth moving to an octave counts too, hence its own namespace.
bool isParallelPerfect (int a1, int a2, int b1, int b2);
} // namespace partwriter
