// A key map file as the export tab loads it: whatever the bytes, the status
// is text the framework can hold, and what the project then writes reads
// back without a bad line.
#include "FuzzSupport.h"

#include "export/KeyswitchMap.h"
#include "model/libbase/Utf8Text.h"

#include <cstring>

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    auto& p = processor();
    const auto file = writeScratch ("teclas.txt", data, size);
    const auto loaded = loadKeyswitchMapFile (p, file);
    const char* status = loaded.message.toRawUTF8();
    check (isStrictUtf8 (status, std::strlen (status)), "the status is UTF-8");

    const auto& b = p.bounce;
    const auto text = writeKeyswitchMap (b.bounceTechs, p.percussionMap, b.bounceLead, b.bounceDur, b.rangos);
    const auto again = readKeyswitchMap (text, (int) b.bounceTechs.size());
    check (again.errors.empty(), "a written map reads back without a bad line");
    if (loaded.changed)
        p.undo();
    return 0;
}
