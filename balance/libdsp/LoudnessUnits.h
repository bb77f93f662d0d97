#pragma once

// Loudness arithmetic shared by the program and the meter plug-ins: a
// K-weighted mean square read in LUFS, floored so that silence stays finite.
double powerToLufs (double meanSquare);
