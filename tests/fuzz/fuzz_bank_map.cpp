// "mapa.json" beside a bank as the program's sampler and the instrument
// plug-in read it.
#include "FuzzSupport.h"

#include "sound/libsound/BankMap.h"

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto map = writeScratch ("mapa.json", data, size);
    // The reader takes the folder, not the file, so the name written above has to be the one it
    // looks for.
    const auto root = readBankMap (map.getParentDirectory());
    check (root.isVoid() || size <= (size_t) maxBankMapBytes, "nothing read past the size bound");
    // A missing member, or one that is not an object, gives null and the loop is skipped. The
    // length test holds for any string; its use is to run the text conversion on whatever type the
    // JSON held.
    if (auto* instruments = root["instrumentos"].getDynamicObject())
        for (const auto& member : instruments->getProperties())
            check (member.value.toString().length() >= 0, "preset names read");
    if (auto* perPart = root["porParte"].getDynamicObject())
        for (const auto& member : perPart->getProperties())
            check (member.value.toString().length() >= 0, "preset names read");
    check (root.getProperty ("porDefecto", {}).toString().length() >= 0, "the default preset read");
    return 0;
}
