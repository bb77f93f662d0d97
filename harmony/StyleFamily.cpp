#include "harmony/StyleFamily.h"

int harmonicFamily (int style)
{
    switch (style)
    {
    case 0:
    case 1:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        return 0;
    case 2:
    case 3:
        return 1;
    case 4:
    case 7:
    case 8:
        return 2;
    case 17:
        return 3;
    default:
        break;
    }
    // Bands 15 and 16 and every style above 17; negative values fall back to
    // the classical family like the other unknown styles below 15.
    return style >= 15 ? 4 : 0;
}

bool isClassicalStyle (int style)
{
    return style == 1 || style == 6 || style == 11 || style == 12 || style == 13;
}
