/*
 * Picks a sound bank by trying places in a fixed order, where the first hit wins. A marked
 * installed bank comes first, then the default file in the candidate folders, then the same file
 * near their parents, and last any SoundFont. The result may be a folder (an installed bank) or a
 * file, and an empty File means that nothing was found. No bank is opened or checked for content
 * here.
 */
#include "sound/libsound/BankLookup.h"

#include "platform/SystemPaths.h"

#include <cstdlib>

namespace
{
const char* const defaultBankName = "Sonatina_Symphonic_Orchestra.sf2";
// Debian's shared SoundFont folder (fluid-soundfont-gm, timgm6mb-soundfont).
const char* const systemSoundFontFolder = "/usr/share/sounds/sf2";

// A variable set to an empty text counts as not set.
bool isSet (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0;
}

juce::Array<juce::File> sortedByPath (juce::Array<juce::File> files)
{
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

// The order of this list is the search priority: user folders before system ones, "Mirelune"
// before "Tembrel", and the working directory last. Folders that do not exist are listed too, so
// callers test for the file itself.
juce::Array<juce::File> candidateFolders()
{
    juce::Array<juce::File> folders;
    const auto local = platform::localAppDataFolder();
    const auto roaming = platform::roamingAppDataFolder();
    const auto system = platform::systemDataFolders();
    for (const char* word : { "Mirelune", "Tembrel" })
    {
        folders.add (local.getChildFile (word));
        folders.add (roaming.getChildFile (word));
        for (const auto& d : system)
            folders.add (d.getChildFile (word));
    }
    addFolderAndParents (folders, platform::moduleFile().getParentDirectory());
    addFolderAndParents (folders, platform::executableFile().getParentDirectory());
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    folders.add (cwd);
    folders.add (cwd.getChildFile ("Assets"));
    folders.add (cwd.getChildFile ("../Tembrel/Assets"));
    return folders;
}
} // namespace

juce::File bankRootFolder()
{
    return platform::localAppDataFolder().getChildFile ("Mirelune").getChildFile ("Bancos");
}

juce::File findInstalledBank()
{
    if (isSet ("MIRELUNE_SIN_DESCARGADOS"))
        return {};
    const auto root = bankRootFolder();
    const auto maker = root.getChildFile ("Nivora Orquesta");
    // The marker file tells a finished installation from a folder that merely exists; a folder
    // without it is passed over.
    if (maker.getChildFile (".instalado").existsAsFile())
        return maker;
    for (const auto& folder : sortedByPath (root.findChildFiles (juce::File::findDirectories, false)))
        if (folder.getChildFile (".instalado").existsAsFile())
            return folder;
    return {};
}

juce::File findDefaultSoundBank()
{
    const auto installed = findInstalledBank();
    if (installed.isDirectory())
        return installed;

    const auto folders = candidateFolders();
    for (const auto& f : folders)
        if (f.getChildFile (defaultBankName).existsAsFile())
            return f.getChildFile (defaultBankName);
    // For "/a/b/c" this tries "Tembrel/Assets" below "/a/b", then "/a", then "/". All three levels
    // of one folder are tried before the next folder.
    for (const auto& f : folders)
        for (int up = 1; up <= 3; ++up)
        {
            auto base = f;
            for (int i = 0; i < up; ++i)
                base = base.getParentDirectory();
            const auto candidate = base.getChildFile ("Tembrel/Assets").getChildFile (defaultBankName);
            if (candidate.existsAsFile())
                return candidate;
        }

    // Any SoundFont, the first by name in each folder (a listing's own order
    // is arbitrary); Debian's shared folder comes last.
    auto anyFolders = folders;
    anyFolders.add (juce::File (systemSoundFontFolder));
    for (const auto& f : anyFolders)
    {
        if (!f.isDirectory())
            continue;
        // Wildcards respect case where file names do, hence both spellings.
        const auto found = sortedByPath (f.findChildFiles (juce::File::findFiles, false, "*.sf2;*.SF2"));
        for (const auto& file : found)
            if (file.existsAsFile())
                return file;
    }
    return {};
}

void addFolderAndParents (juce::Array<juce::File>& list, const juce::File& folder)
{
    auto f = folder;
    // The root is its own parent, which ends the loop before it is added: "/opt/x/lib" gives
    // itself, "/opt/x" and "/opt".
    for (int i = 0; i < 10 && f != juce::File() && f.getParentDirectory() != f; ++i)
    {
        list.add (f);
        f = f.getParentDirectory();
    }
}
