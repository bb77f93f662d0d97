#pragma once

// Harmonic family 0..4 of a style: which idiom the harmony and voicing follow.
int harmonicFamily (int style);

// Styles that keep the classical-period idioms (1, 6, 11, 12, 13).
bool isClassicalStyle (int style);
