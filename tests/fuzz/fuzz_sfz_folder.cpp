// A bank folder as the SFZ reader searches and reads it: the input builds
// the folder (zero bytes split it into paths and contents; a content
// starting with "->" makes a link, "/" a folder), beside a folder of files
// that no text of the bank may reach.
#include "FuzzSupport.h"

#include "model/libsound/OutsidePath.h"
#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzFolderSearch.h"
#include "sound/libsound/SfzPresetStore.h"

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace cantabel::fuzz;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    isolate();
    const auto scratch = scratchFile ("carpeta");
    const auto bank = scratch.getChildFile ("banco");
    const auto outside = scratch.getChildFile ("fuera");
    std::error_code ec;
    fs::remove_all (scratch.getFullPathName().toStdString(), ec);
    bank.createDirectory();
    outside.createDirectory();
    outside.getChildFile ("secreto.wav").replaceWithText ("RIFF");
    outside.getChildFile ("secreto.sfz").replaceWithText ("<region> sample=secreto.wav");

    const std::string bytes (reinterpret_cast<const char*> (data), size);
    size_t start = 0;
    for (int made = 0; start < bytes.size() && made < 32; ++made)
    {
        auto end = bytes.find ('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        auto next = end < bytes.size() ? bytes.find ('\0', end + 1) : std::string::npos;
        if (next == std::string::npos)
            next = bytes.size();
        const auto name = bytes.substr (start, end - start);
        const auto content = end < bytes.size() ? bytes.substr (end + 1, next - end - 1) : std::string();
        start = next + 1;
        // The harness itself writes only below the bank folder.
        juce::File target;
        if (!joinOutsidePath (bank, bank, name, {}, target))
            continue;
        target.getParentDirectory().createDirectory();
        const auto path = target.getFullPathName().toStdString();
        if (content.compare (0, 2, "->") == 0)
            ::symlink (content.c_str() + 2, path.c_str());
        else if (content == "/")
            target.createDirectory();
        else
            target.replaceWithData (content.data(), content.size());
    }

    tembrel::SfzFolderLimits limits;
    limits.maxEntries = 2000;
    limits.maxDepth = 8;
    const auto search = tembrel::findSfzFiles (bank, limits);
    for (const auto& f : search.files)
        check (liesBelow (bank, f), "every file found lies below the folder");

    tembrel::SF2File read;
    juce::String error;
    if (search.complete && tembrel::readBank (read, bank, error) && read.sfzStore != nullptr)
    {
        check (read.presetCount() == read.sfzStore->presetCount(), "one region list per preset");
        for (int p = 0; p < read.sfzStore->presetCount(); ++p)
            for (const auto& r : read.sfzStore->presetRegions (p))
                check (liesBelow (bank, r.sampleFile), "every sample named lies below the bank folder");
    }
    return 0;
}
