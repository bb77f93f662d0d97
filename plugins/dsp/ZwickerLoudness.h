#pragma once

#include "plugins/dsp/FftAnalyser.h"

// Loudness in sone and loudness level in phon of a stationary sound in a
// free field (Zwicker method of ISO 532-1) from the 28 third-octave levels
// 25 Hz to 12.5 kHz in dB SPL.
LoudnessResult zwickerLoudness (const LevelArray& levels);
