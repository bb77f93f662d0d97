// The download server's catalogue as the download reads it: its first bank,
// and the folders the install would write, rename and remove under the root.
#include "FuzzSupport.h"

#include "model/libsound/OutsidePath.h"
#include "sound/libsound/BankCatalogue.h"

using namespace cantabel::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) maxCatalogueBytes)
        return 0;
    BankCatalogueEntry entry;
    if (!parseBankCatalogue (reinterpret_cast<const char*> (data), size, entry))
        return 0;
    check (entry.url.isNotEmpty() && entry.sha256.length() == 64, "an address and a whole hash");
    check (entry.bytes >= 1 && entry.bytes <= maxBankArchiveBytes, "archive size in range");
    const juce::File root ("/raiz/Bancos");
    for (const auto& name :
         { entry.folder, entry.folder + ".zip.part", "." + entry.folder + ".nuevo", "." + entry.folder + ".viejo" })
    {
        juce::File joined;
        check (joinOutsidePath (root, root, name.toStdString(), {}, joined), "the folder joins under the root");
        check (joined.getParentDirectory() == root, "the folder sits directly in the root");
    }
    return 0;
}
