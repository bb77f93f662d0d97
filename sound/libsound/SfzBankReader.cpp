/*
 * Builds a bank from SFZ files, one preset for each file that yields regions. A folder is searched
 * first, while a single file is read alone with its parent as base; both end in readSfzFiles.
 * There the presets and region lists grow together, so an index means the same preset in both. The
 * store and path reach the target only on success, but its old presets and zones are cleared
 * before that is known.
 */
#include "sound/libsound/SfzBankReader.h"

#include "sound/libsound/AsciiFold.h"
#include "sound/libsound/BankLookup.h"
#include "sound/libsound/BankReader.h"
#include "sound/libsound/SfzFolderSearch.h"
#include "sound/libsound/SfzText.h"

#include <algorithm>

namespace tembrel
{
juce::File sfzConfinementFor (const juce::File& path)
{
    const auto root = realPathOf (bankRootFolder().getFullPathName().toStdString());
    const auto real = realPathOf (path.getFullPathName().toStdString());
    if (root.empty() || real.empty() || real.compare (0, root.size(), root) != 0)
        return {};
    if (real.size() == root.size())
        return fileFromBytes (root);
    // A shared prefix is not enough: with the root /banks, /banks2/a is outside.
    if (real[root.size()] != '/')
        return {};
    // Keeps one level below the root: /banks/piano/soft/a.sfz gives /banks/piano. With no further
    // slash the whole real path stays.
    const auto slash = real.find ('/', root.size() + 1);
    return fileFromBytes (real.substr (0, slash));
}

juce::String sfzPresetName (const juce::File& file, const juce::File& baseFolder)
{
    return file.getRelativePathFrom (baseFolder).replaceCharacter ('\\', '/').upToLastOccurrenceOf (".", false, false);
}

bool readSfzFiles (SF2File& target, const juce::File& bankPath, std::vector<juce::File> files,
                   const juce::File& baseFolder, juce::String& error)
{
    const auto relative = [&] (const juce::File& f)
    { return f.getRelativePathFrom (baseFolder).replaceCharacter ('\\', '/'); };
    // Preset numbers follow this order, so it must not depend on how the files were found; files
    // that compare equal keep their given order.
    std::stable_sort (files.begin(), files.end(),
                      [&] (const juce::File& a, const juce::File& b)
                      { return asciiFoldLess (relative (a), relative (b)); });

    const auto confinement = sfzConfinementFor (bankPath);
    SfzPathResolver paths (baseFolder, confinement);
    auto store = std::make_unique<SfzPresetStore>();
    target.presets.clear();
    target.zones.clear();
    std::vector<std::vector<SfzRegion>> regions;
    for (const auto& file : files)
    {
        if (!paths.admits (file))
            continue;
        auto found = readSfzFile (file, paths);
        if (found.empty())
            continue;
        const int index = (int) target.presets.size();
        // Numbers run on across banks: index 130 becomes bank 1, program 2. Skipped files use up
        // no number.
        target.presets.push_back ({ sfzPresetName (file, baseFolder), index / 128, index % 128 });
        regions.push_back (std::move (found));
    }
    if (target.presets.empty())
    {
        error = "El banco SFZ no tiene ninguna region que se pueda tocar.";
        return false;
    }
    store->setRegions (std::move (regions));
    target.sfzStore = std::move (store);
    target.path = bankPath.getFullPathName();
    return true;
}

bool readSfzBank (SF2File& target, const juce::File& path, juce::String& error)
{
    if (!path.isDirectory())
        return readSfzFiles (target, path, { path }, path.getParentDirectory(), error);
    auto search = findSfzFiles (path);
    if (!search.complete)
    {
        error = "La carpeta tiene demasiados archivos o niveles para leerla como banco.";
        return false;
    }
    return readSfzFiles (target, path, std::move (search.files), path, error);
}
} // namespace tembrel
