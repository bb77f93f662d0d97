/*
 * Sorts part numbers into families by fixed ranges; partMixFamily asks partFamily first and
 * divides only what that leaves at -1.
 */
#include "export/libdsp/PartFamilies.h"

int32_t partFamily (int part)
{
    if (part >= 11 && part <= 15)
        return 0;
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20))
        return 1;
    if ((part >= 4 && part <= 7) || part == 44)
        return 2;
    return -1;
}

int32_t partMixFamily (int part)
{
    const auto family = partFamily (part);
    if (family >= 0)
        return family;
    // Part 10 has no family above and becomes 4 here, while part 16 and numbers outside the
    // catalogue fall through to 5.
    if (part == 8 || (part >= 24 && part <= 35))
        return 3;
    if (part == 9 || part == 10 || part == 21)
        return 4;
    return 5;
}

const char* familyName (int family)
{
    switch (family)
    {
    case 0:
        return "Cuerda";
    case 1:
        return "Maderas";
    case 2:
        return "Metales";
    case 3:
        return "Percusión";
    default:
        return "Otros";
    }
}

bool isOrchestralPart (int part)
{
    return part >= 0 && part <= 44 && part != 16;
}
