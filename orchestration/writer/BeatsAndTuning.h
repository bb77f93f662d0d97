#pragma once

// Beat groups, accents and the timpani's four drums.

#include <array>
#include <vector>

// Pulses grouped in threes and twos (5 -> 3,2; 7 -> 3,2,2; 4 -> 2,2); empty for n <= 0.
std::vector<int> groupPulses (int n);
// Beat onsets of one bar in sixteenths; in eighths-metres the starts of the
// pulse groups (7/8 -> 0, 6, 10).
std::vector<int> onsetGridForBar (int numerator, int denominator);
// +10 on the downbeat, +5 on the beat in the middle of the bar, 0 on the other
// beats, -6 on even and -12 on odd sixteenths between them.
int accentForStep (int step, int numerator, int denominator);
// base + accent x 3 / 5, truncated, as the writers turn an accent into velocity.
int accentedVelocity (int base, int accent);

// Dominant, tonic, subdominant and supertonic drums of the key, ascending
// (C: 38, 43, 48, 53).
std::array<int, 4> timpaniTuning (int key);
// The first drum of class pc1, else pc2, else pc3; -1 when none.
int tunedDrumFor (const std::array<int, 4>& tuning, int pc1, int pc2, int pc3);
