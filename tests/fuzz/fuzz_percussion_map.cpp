// The percussion map text a project stores.
#include "FuzzSupport.h"

#include "model/PercussionMap.h"

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Raw bytes, as a tree handed over by an extension may hold them.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    auto map = defaultPercussionMap();
    map.notes[3][2] = 99;
    const auto untouched = map;
    if (!parsePercussionMapText (text, map))
    {
        check (map == untouched, "a refused map leaves the map as it was");
        return 0;
    }
    for (const auto& row : map.notes)
        for (const int note : row)
            check (note >= -1 && note <= 127, "map notes in -1..127");
    PercussionMap again;
    check (parsePercussionMapText (juce::String (percussionMapText (map)), again), "a written map reads back");
    check (again == map, "a written map reads back the same");
    return 0;
}
