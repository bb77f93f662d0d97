/*
 * Finds the bank to load when none has been chosen, by trying places from the most specific to the
 * most general and returning the first hit. An installed bank folder wins at once; otherwise one
 * ordered folder list is built and passed over several times, first for a known file name, then
 * for any SoundFont, then for both again in product subfolders. The order of the list and of the
 * passes is therefore the priority. The disk is read afresh on each search, and nothing is cached.
 */
#include "plugins/instrument/DefaultBankSearch.h"

#include "platform/SystemPaths.h"
#include "plugins/instrument/TembrelAudioProcessor.h"
#include "sound/libsound/AsciiFold.h"
#include "sound/libsound/BankLookup.h"

namespace mirelune
{
namespace
{
const char* const productNames[] = { "Mirelune", "Tembrel" };
constexpr int maxWalkFolders = 6;

const juce::String& sonatinaName()
{
    // A static inside the function is built on first use, so it does not depend on the
    // initialisation order of other files' globals.
    static const juce::String name ("Sonatina_Symphonic_Orchestra.sf2");
    return name;
}

// The first ".sf2" file (any case) directly in the folder, by name: a
// listing's own order depends on the file system.
juce::File firstSoundFontIn (const juce::File& folder)
{
    if (!folder.isDirectory())
        return {};
    juce::File best;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& f = entry.getFile();
        // Keeping the smallest name gives a result without sorting the listing; the empty File
        // stands for no candidate yet.
        if (f.hasFileExtension ("sf2") && f.existsAsFile() &&
            (best == juce::File() || tembrel::asciiFoldLess (f.getFileName(), best.getFileName())))
            best = f;
    }
    return best;
}

// The folder and its parents, never a root (a folder that is its own parent).
void addWalk (juce::Array<juce::File>& list, const juce::File& start)
{
    auto f = start;
    // From /a/b/c this adds /a/b/c, /a/b and /a, then stops at the root. A folder already listed
    // still uses up one of the six steps.
    for (int i = 0; i < maxWalkFolders && f != juce::File() && f.getParentDirectory() != f; ++i)
    {
        list.addIfNotAlreadyThere (f);
        f = f.getParentDirectory();
    }
}
} // namespace

BankSearchOrigin currentBankSearchOrigin()
{
    return { platform::moduleFile(), platform::executableFile(), juce::File::getCurrentWorkingDirectory(),
             juce::File ("/usr/share/sounds/sf2") };
}

juce::Array<juce::File> defaultBankSearchFolders (const BankSearchOrigin& origin)
{
    juce::Array<juce::File> folders;
    const auto local = platform::localAppDataFolder();
    const auto roaming = platform::roamingAppDataFolder();
    const auto system = platform::systemDataFolders();
    for (const char* name : productNames)
    {
        // A folder reached by several routes keeps its first, highest place in the list.
        folders.addIfNotAlreadyThere (local.getChildFile (name));
        folders.addIfNotAlreadyThere (roaming.getChildFile (name));
        for (const auto& d : system)
            folders.addIfNotAlreadyThere (d.getChildFile (name));
    }
    if (origin.moduleFile != juce::File())
        addWalk (folders, origin.moduleFile.getParentDirectory());
    if (origin.executableFile != juce::File())
        addWalk (folders, origin.executableFile.getParentDirectory());
    if (origin.workingFolder != juce::File())
    {
        // The working folder adds only itself and its Assets folder; its parents are not walked,
        // unlike those of the module and the executable.
        folders.addIfNotAlreadyThere (origin.workingFolder.getChildFile ("Assets"));
        folders.addIfNotAlreadyThere (origin.workingFolder);
    }
    return folders;
}

juce::File findDefaultInstrumentBankFrom (const BankSearchOrigin& origin)
{
    const auto installed = findInstalledBank();
    // An installed bank counts only when it is a folder; otherwise the search goes on.
    if (installed != juce::File() && installed.isDirectory())
        return installed;

    const auto folders = defaultBankSearchFolders (origin);
    // The whole list is tried for the named file before any other SoundFont is considered, so that
    // file in the last folder beats a different one in the first.
    for (const auto& f : folders)
        if (const auto file = f.getChildFile (sonatinaName()); file.existsAsFile())
            return file;

    for (const auto& f : folders)
        if (const auto file = firstSoundFontIn (f); file != juce::File())
            return file;

    // The product is the outer loop, so a Mirelune subfolder of any listed folder comes before
    // every Tembrel subfolder.
    for (const char* name : productNames)
        for (const auto& f : folders)
            if (const auto file = f.getChildFile (name).getChildFile (sonatinaName()); file.existsAsFile())
                return file;
    for (const char* name : productNames)
        for (const auto& f : folders)
            if (const auto file = firstSoundFontIn (f.getChildFile (name)); file != juce::File())
                return file;
    // After every step, so any bank of the user's own wins, yet a fresh
    // machine still plays.
    return firstSoundFontIn (origin.systemSoundFonts);
}

juce::File findDefaultInstrumentBank()
{
    return findDefaultInstrumentBankFrom (currentBankSearchOrigin());
}
} // namespace mirelune
