/*
 * Folds the notes into one number in list order, so an empty melody yields the starting constant.
 */
#include "orchestration/pipeline/MelodyHash.h"

int32_t melodyHash (const Melody& melody)
{
    uint32_t h = 0x811C9DC5u;
    const auto mix = [&h] (int32_t word) { h = (h ^ (uint32_t) word) * 16777619u; };
    for (const auto& n : melody.notes)
    {
        mix (n.pitch);
        mix (n.start);
        mix (n.length);
    }
    return (int32_t) h;
}
