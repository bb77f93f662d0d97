#pragma once

#include "form/ScaleType.h"
#include "model/Melody.h"

#include <array>
#include <cstdint>

// Weight per pitch class 0..11 (C = 0).
using PitchClassHistogram = std::array<double, 12>;
// Krumhansl-Kessler probe-tone profiles, indexed by semitones above the tonic.
using KeyProfile = std::array<double, 12>;

const KeyProfile& majorKeyProfile();
const KeyProfile& minorKeyProfile();

// Pearson correlation of the profile with the histogram read from the tonic
// upwards; 0 when either side does not vary.
double keyProfileCorrelation (const PitchClassHistogram& histogram, const KeyProfile& profile, int32_t tonic);
// The same with another argument order; any tonic, reduced modulo 12.
double melodyKeyCorrelation (const KeyProfile& profile, const PitchClassHistogram& histogram, int32_t tonic);

// Tonic pitch class of the best-correlating key; 0 for an empty melody.
// Among keys that correlate within keyNearTie of the best, the tonic a file
// states (statedTonic 0..11, -1 for none) and then the tonic the tune ends
// on are preferred: a plain tune with few pitch classes fits several keys
// almost equally, and its ending names the one it is in.
int32_t detectKey (const Melody& melody, int32_t statedTonic = -1);
constexpr double keyNearTie = 0.1;
// The melody's own root as a pitch class, else its detected key.
int32_t melodyTonic (const Melody& melody);
// Best-fitting scale type 0..8 against the melody's root (C when unset);
// the current scale for a melody without notes.
ScaleType detectScaleType (const Melody& melody);
// A church-mode melody becomes its relative major or natural minor.
void refineModalScale (Melody& melody);

// Share of the duration of the notes starting in the bar range that lies in
// the melody's scale (its parallel for mode change 2) on tonic + keyOffset.
double phraseScaleFit (const Melody& melody, const NoteList& notes, int32_t barLength, int32_t pieceTonic,
                       int32_t firstBar, int32_t endBar, int32_t keyOffset, int32_t modeChange);
