/*
 * Holds what is known of each scale type: its name, its intervals, whether it counts as minor, and
 * its parallel. The type number ties the four functions together, so a new or moved type must be
 * changed in all of them and in scaleTypeCount.
 */
#include "form/ScaleType.h"

#include "model/libbase/Texts.h"

// The position in the list is the type number, so the order must match the cases of
// scaleIntervals.
std::vector<std::string> scaleTypeNames()
{
    // "Blues" and "Whole tone" are the same word in both languages.
    return { tr ("Mayor"),
             tr ("Menor natural"),
             tr ("Menor armonica"),
             tr ("Pentatonica mayor"),
             tr ("Pentatonica menor"),
             tr ("Dorico"),
             tr ("Mixolidio"),
             tr ("Lidio"),
             tr ("Frigio"),
             tr ("Menor melodica"),
             "Blues",
             "Whole tone",
             tr ("Octatonica") };
}

// The lists hold five to eight notes, so a caller must take the octave from the list's size and
// not assume seven degrees.
std::vector<int32_t> scaleIntervals (ScaleType type)
{
    switch (type)
    {
    case 1:
        return { 0, 2, 3, 5, 7, 8, 10 };
    case 2:
        return { 0, 2, 3, 5, 7, 8, 11 };
    case 3:
        return { 0, 2, 4, 7, 9 };
    case 4:
        return { 0, 3, 5, 7, 10 };
    case 5:
        return { 0, 2, 3, 5, 7, 9, 10 };
    case 6:
        return { 0, 2, 4, 5, 7, 9, 10 };
    case 7:
        return { 0, 2, 4, 6, 7, 9, 11 };
    case 8:
        return { 0, 1, 3, 5, 7, 8, 10 };
    case 9:
        return { 0, 2, 3, 5, 7, 9, 11 };
    case 10:
        return { 0, 3, 5, 6, 7, 10 };
    case 11:
        return { 0, 2, 4, 6, 8, 10 };
    case 12:
        return { 0, 2, 3, 5, 6, 8, 9, 11 };
    default:
        return { 0, 2, 4, 5, 7, 9, 11 };
    }
}

bool isMinorScale (ScaleType type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

// Not a strict pairing: 0 and 1, 3 and 4, 5 and 6 swap, but 7 leads to 1 and then to 0, so
// applying it twice may not restore the type.
int32_t parallelScale (ScaleType type)
{
    switch (type)
    {
    case 0:
    case 7:
        return 1;
    case 3:
        return 4;
    case 4:
        return 3;
    case 5:
        return 6;
    case 6:
        return 5;
    case 1:
    case 2:
    case 8:
    case 9:
        return 0;
    default:
        return -1;
    }
}
