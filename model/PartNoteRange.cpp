#include "model/PartNoteRange.h"

#include "model/PartCatalogue.h"

std::pair<int32_t, int32_t> partNoteRange (int32_t part, std::pair<int32_t, int32_t> setting)
{
    std::pair<int32_t, int32_t> range{ 24, 103 };
    if (const auto* info = partInfo (part))
        range = { info->lowNote, info->highNote };
    if (setting.first >= 0)
        range.first = setting.first;
    if (setting.second >= 0)
        range.second = setting.second;
    return range;
}
