#pragma once

#include <cstdint>

// How the parts group into families for channels, balance and the meters.
// Pure tables: the meter plug-in compiles this file too.

// 0 strings, 1 woodwinds, 2 brass, -1 other.
int32_t partFamily (int part);
// partFamily where it is 0..2; 3 percussion with timpani, 4 harp, piano
// and celesta, 5 everything else.
int32_t partMixFamily (int part);
// Spanish names of the five balance families; "Otros" past them.
const char* familyName (int family);
// Every catalogue part but the melody guide.
bool isOrchestralPart (int part);
