#pragma once

// Sharps (positive) or flats (negative) of the key signature; a minor key
// takes its relative major's.
int keySignatureForTonic (int tonic, bool minor);
// 14-bit pitch-bend value, 8192 in the centre, for an offset in cents over
// a bend range in semitones.
int pitchBendValue (double cents, double rangeSemitones);
