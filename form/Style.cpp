/*
 * Answers questions about a style from fixed tables: name, tempo range, duration factor, ending
 * and ensemble. The scalar queries go through styleRow, which supplies a fallback row for unknown
 * styles. The ensemble is built in steps: styleEnsembleSlots lists slots, slotParts turns them
 * into parts, and styleEnsembleParts then applies the additions and removals for the style. The
 * table rows, the switch labels and the popular range all depend on the same style numbers, so
 * renumbering a style means changing them together.
 */
#include "form/Style.h"

#include <algorithm>
#include <array>

namespace
{
// The name points to a string literal, which lets the rows be compile-time constants.
struct StyleRow
{
    const char* name;
    int32_t tempoMin;
    int32_t tempoMax;
    double durationFactor;
    int32_t endingKind;
    bool constantTempo;
};

// A row's position is its style number. Keep exactly styleCount rows: a shorter list still
// compiles, but leaves zeroed rows whose null name styleName cannot turn into a string.
constexpr std::array<StyleRow, styleCount> styleRows{ {
    { "Coral Bach", 72, 96, 0.9, 0, false },
    { "Clasico Vienes", 104, 126, 1.1, 3, true },
    { "Romantico Tardio", 66, 88, 1.2, 0, false },
    { "Impresionista", 60, 84, 1.0, 0, false },
    { "Cine Moderno", 88, 104, 0.8, 0, true },
    { "Fuga Barroca", 84, 104, 1.0, 3, true },
    { "Neoclasico", 112, 132, 1.0, 3, true },
    { "Minimalista", 92, 108, 1.3, 0, true },
    { "Epico Trailer", 96, 120, 0.7, 1, true },
    { "Marcha", 112, 126, 0.8, 0, false },
    { "Nocturno", 60, 72, 1.1, 0, false },
    { "Scherzo", 132, 152, 0.7, 3, true },
    { "Camara", 72, 100, 1.0, 3, true },
    { "Cuarteto de cuerdas", 60, 96, 0.9, 3, true },
    { "Solo", 56, 92, 0.6, 0, false },
    { "Banda rock", 96, 148, 0.9, 0, true },
    { "Banda pop", 96, 124, 0.8, 0, true },
    { "Banda jazz", 96, 180, 0.9, 0, true },
    { "Blues", 70, 108, 0.8, 0, true },
    { "Folk", 92, 132, 0.9, 0, true },
    { "Funk", 98, 118, 0.8, 0, true },
    { "Musica latina", 88, 132, 0.9, 0, true },
    { "Banda de marcha", 96, 126, 0.8, 0, false },
} };

constexpr StyleRow unknownStyle{ "Desconocido", 90, 110, 1.0, 0, false };

// Style is a signed integer, so both bounds are checked before indexing. The returned reference
// stays valid because both possible targets have static storage.
const StyleRow& styleRow (Style style)
{
    return style >= 0 && style < styleCount ? styleRows[(size_t) style] : unknownStyle;
}

// Indexed by slot. Slot and part numbers agree only up to 6: slot 7 is part 8 and slot 8 is part
// 24. Slots 9 and 20 both give part 9, and no slot gives part 7 or 10.
constexpr std::array<int32_t, 24> slotParts{ 0,  1,  2,  3,  4,  5,  6,  8,  24, 9,  11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 9,  21, 22, 23 };

// Both ends are included; a first above the last gives an empty list.
std::vector<int32_t> slotRange (int32_t first, int32_t last)
{
    std::vector<int32_t> out;
    for (auto s = first; s <= last; ++s)
        out.push_back (s);
    return out;
}

// Concatenates without sorting or dropping repeats, so callers must pass ascending pieces that do
// not overlap to keep the result ascending.
std::vector<int32_t> joinSlots (std::initializer_list<std::vector<int32_t>> pieces)
{
    std::vector<int32_t> out;
    for (const auto& p : pieces)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

void addUnlessPresent (std::vector<int32_t>& parts, int32_t part)
{
    if (std::find (parts.begin(), parts.end(), part) == parts.end())
        parts.push_back (part);
}

void removeEvery (std::vector<int32_t>& parts, int32_t part)
{
    parts.erase (std::remove (parts.begin(), parts.end(), part), parts.end());
}
} // namespace

std::string styleName (Style style)
{
    return styleRow (style).name;
}

std::pair<int32_t, int32_t> styleTempoRange (Style style)
{
    const auto& row = styleRow (style);
    return { row.tempoMin, row.tempoMax };
}

double styleDurationFactor (Style style)
{
    return styleRow (style).durationFactor;
}

int32_t styleEndingKind (Style style)
{
    return styleRow (style).endingKind;
}

bool styleKeepsConstantTempo (Style style)
{
    return styleRow (style).constantTempo;
}

// Besides classifying the style, this range decides in styleEnsembleParts which ensembles lose
// part 9.
bool isPopularStyle (Style style)
{
    return style >= 15 && style <= 21;
}

std::vector<int32_t> styleEnsembleSlots (Style style)
{
    using V = std::vector<int32_t>;
    switch (style)
    {
    case 0:
        return { 0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 18 };
    case 1:
        return { 0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, 15 };
    case 2:
        return joinSlots ({ slotRange (0, 15), V{ 17, 19, 20, 23 } });
    case 3:
        return joinSlots ({ V{ 0, 1, 2, 3, 4 }, slotRange (7, 15), V{ 17, 19, 20, 21 } });
    case 4:
        return joinSlots ({ slotRange (0, 19), V{ 21, 23 } });
    case 5:
        return joinSlots ({ V{ 0, 1, 2, 3 }, slotRange (9, 15) });
    case 6:
        return joinSlots ({ V{ 0, 1, 2, 3, 4 }, slotRange (10, 15) });
    case 7:
        return joinSlots ({ V{ 0, 4 }, slotRange (9, 15) });
    case 8:
        return joinSlots ({ slotRange (0, 20), V{ 22, 23 } });
    case 9:
        return joinSlots ({ slotRange (0, 8), slotRange (10, 15) });
    case 10:
        return joinSlots ({ V{ 0, 1, 2, 3, 4 }, slotRange (9, 15) });
    case 11:
        return joinSlots ({ slotRange (0, 5), V{ 7, 8 }, slotRange (10, 15) });
    case 12:
        return joinSlots ({ V{ 0, 1, 2, 3 }, slotRange (9, 13), V{ 15 } });
    case 13:
        return { 10, 11, 12, 13, 15 };
    case 14:
        return { 9, 15 };
    case 15:
        return joinSlots ({ V{ 5 }, slotRange (8, 15) });
    case 16:
        return joinSlots ({ V{ 0, 5 }, slotRange (8, 15) });
    case 17:
        return joinSlots ({ V{ 0, 4, 5, 6 }, slotRange (8, 15) });
    case 18:
        return joinSlots ({ V{ 0, 4, 5, 8, 9, 10 }, slotRange (12, 15) });
    case 19:
        return joinSlots ({ V{ 0, 1, 2, 4 }, slotRange (8, 15) });
    case 20:
        return joinSlots ({ V{ 5, 6, 8, 9, 10 }, slotRange (12, 15) });
    case 21:
        return joinSlots ({ V{ 0, 1, 2, 3, 5, 6, 8, 9, 10 }, slotRange (12, 15) });
    case 22:
        return { 0, 2, 4, 5, 6, 8, 15, 18, 19 };
    // Any style outside 0..22 gets the first sixteen slots.
    default:
        return slotRange (0, 15);
    }
}

int32_t ensembleSlotPart (int32_t slot)
{
    return slot >= 0 && slot < (int32_t) slotParts.size() ? slotParts[(size_t) slot] : -1;
}

// Style 14, for example, has slots 9 and 15, which become parts 9, 10 and 16.
std::vector<int32_t> styleEnsembleParts (Style style)
{
    std::vector<int32_t> parts;
    for (const auto slot : styleEnsembleSlots (style))
    {
        // Keeps an edit to the slot lists from reading past the table.
        if (slot < 0 || slot >= (int32_t) slotParts.size())
            continue;
        addUnlessPresent (parts, slotParts[(size_t) slot]);
        // Parts 7 and 10 have no slot of their own, so they come in with slots 6 and 9. Slot 20
        // also gives part 9 but does not bring part 10.
        if (slot == 6)
            addUnlessPresent (parts, 7);
        if (slot == 9)
            addUnlessPresent (parts, 10);
    }

    // Runs after the loop so that part 10, brought in by slot 9, stays while part 9 goes.
    if (isPopularStyle (style))
        removeEvery (parts, 9);

    std::vector<int32_t> added;
    std::vector<int32_t> removed;
    // Style 20 starts from parts 5, 6, 7, 10, 11, 13, 14, 15, 16 and 24 at this point, and ends as
    // 5, 6, 10, 16, 24, 36, 37, 39 and 40.
    switch (style)
    {
    case 2:
    case 4:
    case 8:
        added = { 44 };
        break;
    case 15:
        added = { 39, 40 };
        removed = { 11, 12, 13, 14, 15, 5 };
        break;
    case 16:
        added = { 39, 40 };
        removed = { 15 };
        break;
    case 17:
        added = { 36, 37, 38, 39 };
        removed = { 11, 12, 13, 14, 0, 4, 7 };
        break;
    case 18:
        added = { 37, 39, 40 };
        removed = { 11, 12, 13, 14, 15, 0, 4, 5 };
        break;
    case 19:
        added = { 39 };
        removed = { 1, 2, 4, 12, 13, 14 };
        break;
    case 20:
        added = { 36, 37, 39, 40 };
        removed = { 11, 12, 13, 14, 15, 7 };
        break;
    case 21:
        added = { 36, 37, 40 };
        removed = { 1, 2, 3, 11, 12, 13, 14, 15, 7 };
        break;
    case 22:
        added = { 36, 37, 38, 41, 42, 43 };
        break;
    default:
        break;
    }
    // Removal comes second, so a part named in both lists would end up absent. Removing a part
    // that is not there does nothing, as with part 12 in style 20.
    for (const auto p : added)
        addUnlessPresent (parts, p);
    for (const auto p : removed)
        removeEvery (parts, p);

    // Slot order is not part order: slot 8 gives part 24 ahead of part 9, and the additions were
    // appended at the end.
    std::sort (parts.begin(), parts.end());
    return parts;
}
