#pragma once

#include <cstdint>

// Stored part numbers of projects written before layout 6 (24, 25, 29 and
// 31 parts) mapped to the current 45-part numbering; layouts 4 and 5 and
// negative numbers pass unchanged, as does a number past its layout's table.
int32_t mapLegacyPartIndex (int32_t storedIndex, int32_t layoutVersion);

// A track number of a project that numbered tracks variant * step + part,
// renumbered for step 45. Numbers too large for the result give -1.
int32_t remapTrackKey (int32_t storedTrack, int32_t storedStep);
