#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The style of a piece, 0..22; every other value is out of range and takes
// the "Desconocido" row of each table.
using Style = int32_t;

constexpr Style styleCount = 23;
constexpr Style defaultStyle = 4;

// Untranslated name; callers translate where they show it.
std::string styleName (Style style);
// Closed range of tempos (BPM) a generation draws from.
std::pair<int32_t, int32_t> styleTempoRange (Style style);
double styleDurationFactor (Style style);
// Default ending kind of a generated plan: 0 two-bar ritardando, 3 one bar, 1 none.
int32_t styleEndingKind (Style style);
bool styleKeepsConstantTempo (Style style);
// The band styles 15..21.
bool isPopularStyle (Style style);
// Instrument slots 0..23 of the style's ensemble, ascending.
std::vector<int32_t> styleEnsembleSlots (Style style);
// Part indices of the style's ensemble, ascending and without repeats.
std::vector<int32_t> styleEnsembleParts (Style style);
// The part an instrument slot 0..23 stands for; -1 for any other slot.
// Older recipes number their tracks by these slots.
int32_t ensembleSlotPart (int32_t slot);
