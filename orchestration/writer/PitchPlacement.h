#pragma once

// How the part writer places pitches: every writer asks these functions
// instead of computing a pitch by hand. Pitches are MIDI note numbers and
// windows are inclusive.

#include "harmony/Chord.h"
#include "harmony/ChordVoicing.h"

#include <cstdint>
#include <vector>

// pitch mod 12 in 0..11, negative pitches included.
int pitchClassOf (int pitch);

// Up by octaves to low, then down by octaves to high, then clamped: a
// window narrower than an octave without the pitch's class gives low or high.
int foldIntoRange (int pitch, int low, int high);

// The pitch of class pc nearest to the target inside the window, the lower
// one on a tie; foldIntoRange of the class's pitch just below the target when
// the window holds none within two octaves.
int nearestPitchOfClass (int pc, int target, int low, int high);
// The same search over one more octave below; low when nothing fits.
int nearestPitchOfClassOrLow (int pc, int target, int low, int high);
// nearestPitchOfClassOrLow when that has the class; otherwise the highest
// pitch of the class at or below high, even below the window.
int voicePitchOfClass (int pc, int target, int low, int high);
// A chorale alto: voicePitchOfClass over 55..ceiling.
int altoPitchOfClass (int pc, int target, int ceiling);

// base + scale[degree mod n] + 12 x floor(degree / n); base for an empty scale.
int scaleDegreePitch (int base, const std::vector<int>& scale, int degree);

// A voice doubling the chord's bass an octave up, folded into the window;
// it moves to the root or fifth rather than double a third that the voicing
// put in the bass on its own.
int placeDoublingVoice (const Voicing& voicing, const Chord& chord, const ChordTones& tones, int low, int high);

// Appends the pitch when it lies in the window and is not listed yet.
void addCandidatePitch (std::vector<int>& candidates, int pitch, int low, int high);
