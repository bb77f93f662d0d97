/*
 * Holds the fixed tables of parts and answers questions by part index: name, note range, mix
 * group, preset number and place in the score. The index is the position in rows and basePresets
 * and also the number in the switches and in scoreOrder, so these have to change together. The
 * rows become PartInfo records on first use, and the name lookups read that one list. An index
 * outside the catalogue gives a fallback value, not an error.
 */
#include "model/libbase/PartCatalogue.h"

#include "model/libbase/Texts.h"

namespace
{
struct Row
{
    const char* name;
    int low;
    int high;
};

// The header's constants point into this order: 8 is the timpani, 16 the melody guide, 24 to 35
// the percussion. A row inserted in the middle would shift them. A missing row would still
// compile, but with a null name, from which no std::string may be built.
constexpr Row rows[partCount] = {
    { "Flautas 1+2", 62, 96 },
    { "Oboes 1+2", 58, 93 },
    { "Clarinetes 1+2", 52, 91 },
    { "Fagots 1+2", 36, 74 },
    { "Cornos 1-2", 41, 79 },
    { "Trompetas 1-2", 52, 84 },
    { "Trombones", 40, 72 },
    { "Tuba", 28, 67 },
    { "Timpani", 38, 57 },
    { "Arpa", 24, 103 },
    { "Piano", 28, 96 },
    { "Violines I", 55, 100 },
    { "Violines II", 55, 100 },
    { "Violas", 48, 93 },
    { "Violonchelos", 36, 81 },
    { "Contrabajos", 28, 60 },
    { "Guía melodía", 60, 96 },
    { "Contrafagot", 24, 55 },
    { "Corno inglés", 52, 81 },
    { "Piccolo", 74, 103 },
    { "Clarinete bajo", 34, 74 },
    { "Celesta", 60, 96 },
    { "Órgano", 36, 91 },
    { "Coro mixto", 40, 81 },
    { "Percusión: Bass Drum", 36, 50 },
    { "Percusión: Snare", 37, 53 },
    { "Percusión: Tom1", 38, 56 },
    { "Percusión: Tom2", 42, 59 },
    { "Percusión: hi-hat cerrado", 36, 51 },
    { "Percusión: hi-hat abierto", 44, 58 },
    { "Percusión: Crash", 49, 64 },
    { "Percusión: Ride", 47, 61 },
    { "Percusión: Cymbals", 53, 69 },
    { "Percusión: Piatti", 56, 72 },
    { "Percusión: Triangle", 52, 60 },
    { "Percusión: Tam Tam", 58, 73 },
    { "Saxo alto", 49, 80 },
    { "Saxo tenor", 44, 76 },
    { "Saxo barítono", 36, 68 },
    { "Guitarra", 40, 84 },
    { "Bajo eléctrico", 28, 60 },
    { "Bombardino", 34, 72 },
    { "Corneta", 52, 82 },
    { "Fliscorno", 52, 80 },
    { "Cornos 3-4", 34, 77 },
};

const std::vector<PartInfo>& catalogue()
{
    // Built once, on the first call, even if several threads arrive together. Nothing changes the
    // list afterwards, so the pointers partInfo gives out stay valid while the program runs.
    static const std::vector<PartInfo> table = [] {
        std::vector<PartInfo> v;
        v.reserve (partCount);
        for (int i = 0; i < partCount; ++i)
            v.push_back ({ rows[i].name, i, rows[i].low, rows[i].high });
        return v;
    }();
    return table;
}

constexpr int basePresets[partCount] = { 15, 17, 21, 24, 30, 28, 32, 40, 40, 1,  0,  2,  4,  6,  8,
                                         10, 1,  25, 19, 18, 22, 42, 35, 35, 36, 36, 36, 36, 36, 36,
                                         36, 36, 36, 36, 36, 36, 21, 22, 24, 1,  11, 32, 28, 27, 30 };
} // namespace

std::vector<PartInfo> partCatalogue()
{
    return catalogue();
}

const PartInfo* partInfo (int part)
{
    return part >= 0 && part < partCount ? &catalogue()[(size_t) part] : nullptr;
}

std::string partName (int part)
{
    // An unknown index still gets a printable name: 45 gives "Pista 45".
    if (const auto* info = partInfo (part))
        return info->name;
    return "Pista " + std::to_string (part);
}

juce::String partLabel (int part)
{
    // Some names hold accented letters as UTF-8 bytes, so they go through trString, which decodes
    // them as such.
    return trString (partName (part));
}

std::string mixGroupName (int part, bool shortNotes)
{
    switch (part)
    {
        case 0: case 1: case 2: case 3: case 17: case 18: case 19: case 20: case 36: case 37: case 38:
            return "Maderas";
        case 4: case 44:
            return "Trompas";
        case 5: case 42: case 43:
            return "Trompetas";
        case 6: case 7: case 41:
            return "Metal grave";
        case 8: case 24: case 35:
            return "Percusion grave";
        case 25: case 26: case 27:
            return "Percusion media";
        case 28: case 29: case 30: case 31: case 32: case 33: case 34:
            return "Percusion aguda";
        case 9: case 10: case 21: case 22: case 39:
            return "Teclados y arpa";
        // The only parts for which shortNotes matters; the others get the same group either way.
        case 11: case 12: case 13:
            return shortNotes ? "Cuerdas agudas cortas" : "Cuerdas agudas largas";
        case 14: case 15: case 40:
            return "Cuerdas graves";
        case 23:
            return "Coro";
        // Reached by the melody guide, part 16, as well as by indexes outside the catalogue; the
        // empty name means no group.
        default:
            return {};
    }
}

std::vector<std::string> dynamicsNames()
{
    return { "auto", "pp", "p", "mp", "mf", "f", "ff" };
}

int autoPresetNumber (int part, int style, int level)
{
    if (part < 0 || part >= partCount)
        return 1;
    int number = basePresets[part];
    // Level 0 replaces the base number for six parts and level 2 only for the tuba, from 40 to 34.
    // Any other level keeps the base number.
    if (level == 0)
    {
        switch (part)
        {
            case 1: number = 16; break;
            case 2: number = 20; break;
            case 5: number = 27; break;
            case 6: number = 31; break;
            case 8: number = 38; break;
            case 16: number = 12; break;
            default: break;
        }
    }
    else if (level == 2 && part == 7)
    {
        number = 34;
    }
    // The style rules come last and override the level: the timpani at level 0 first gets 38, but
    // style 4 or 8 turns it into 40. Trumpets and trombones in style 10 get 1 at every level.
    if (style == 10 && (part == 5 || part == 6))
        number = 1;
    if ((style == 4 || style == 8) && part == 8)
        number = 40;
    return number;
}

const std::array<int, partCount>& scoreOrder()
{
    // Holds each index from 0 to 44 exactly once, so every part has one position. Parts added late
    // sit beside their family: 44, "Cornos 3-4", follows 4, "Cornos 1-2". A duplicate would push
    // another part out, and scorePosition would then sort that one last.
    static constexpr std::array<int, partCount> order = { 19, 0,  1,  18, 2,  36, 37, 20, 38, 3,  17, 4,
                                                          44, 42, 5,  43, 6,  41, 7,  8,  24, 25, 26, 27,
                                                          28, 29, 30, 31, 32, 33, 34, 35, 9,  21, 10, 22,
                                                          39, 40, 23, 11, 12, 13, 14, 15, 16 };
    return order;
}

int scorePosition (int part)
{
    const auto& order = scoreOrder();
    // Searches for the part and returns where it stands, the inverse of scoreOrder: part 19 gives
    // 0, part 0 gives 1 and the melody guide gives 44.
    for (int i = 0; i < partCount; ++i)
        if (order[(size_t) i] == part)
            return i;
    return partCount;
}
