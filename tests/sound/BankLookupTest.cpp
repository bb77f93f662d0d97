/*
 * Checks the order in which a default bank is chosen: marked installed folders, then the named
 * bank in the asset folders, then other SoundFonts in the user's folders, and Debian's shared
 * folder last. Tests add candidates one at a time, usually from weakest to strongest, and expect
 * each new one to win while the weaker remain. The data folders, working directory and environment
 * variable belong to the whole process, so the fixture resets them around each test.
 */
#include "TestSupport.h"

#include "platform/SystemPaths.h"
#include "sound/libsound/BankLookup.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Every case starts from empty application-data folders in the test home.
class BankLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv ("MIRELUNE_SIN_DESCARGADOS");
        // Clearing at the start also removes what an earlier test, even a failed one, left behind.
        for (const auto& f : { platform::localAppDataFolder(), platform::roamingAppDataFolder() })
            for (const char* word : { "Mirelune", "Tembrel" })
                f.getChildFile (word).deleteRecursively();
        previousCwd = juce::File::getCurrentWorkingDirectory();
        // Two levels deep, so that a file placed at the grandparent, the test home, can be found
        // just by climbing from the working folder.
        cwd = cantabel::test::IsolatedHome::home().getChildFile ("work/here");
        cwd.createDirectory();
        cwd.setAsCurrentWorkingDirectory();
    }

    void TearDown() override
    {
        // Leave the folder before deleting it, or the process would be left in a directory that no
        // longer exists.
        previousCwd.setAsCurrentWorkingDirectory();
        ::unsetenv ("MIRELUNE_SIN_DESCARGADOS");
        cantabel::test::IsolatedHome::home().getChildFile ("work").deleteRecursively();
    }

    // Creates a bank folder with or without the .instalado marker. Passing false does not remove
    // an existing marker.
    static juce::File installed (const juce::String& name, bool marker)
    {
        auto folder = bankRootFolder().getChildFile (name);
        folder.createDirectory();
        if (marker)
            folder.getChildFile (".instalado").replaceWithText ("ok");
        return folder;
    }

    // One byte of content is enough because the lookup goes by path and existence; these files are
    // never loaded as banks.
    static juce::File touch (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
        return f;
    }

    juce::File previousCwd;
    juce::File cwd;
};
} // namespace

TEST_F (BankLookup, RootIsUnderTheLocalDataFolder)
{
    EXPECT_EQ (bankRootFolder(), platform::localAppDataFolder().getChildFile ("Mirelune/Bancos"));
    EXPECT_TRUE (bankRootFolder().isAChildOf (cantabel::test::IsolatedHome::home()));
}

TEST_F (BankLookup, InstalledBanksInTheirOrder)
{
    EXPECT_EQ (findInstalledBank(), juce::File());
    const auto b = installed ("B", true);
    const auto a = installed ("a", true);
    installed ("0-sin-marca", false);
    // Case is ignored, so "a" precedes "B", which plain byte order would reverse. The unmarked
    // folder would sort first but is passed over.
    EXPECT_EQ (findInstalledBank(), a);
    installed ("Nivora Orquesta", false);
    EXPECT_EQ (findInstalledBank(), a); // the maker's folder counts only with its marker
    const auto maker = installed ("Nivora Orquesta", true);
    // The marked maker's folder wins although its name sorts after both others.
    EXPECT_EQ (findInstalledBank(), maker);
    EXPECT_EQ (findDefaultSoundBank(), maker);

    ::setenv ("MIRELUNE_SIN_DESCARGADOS", "1", 1);
    // With the variable set to 1, installed banks are left out of both searches.
    EXPECT_EQ (findInstalledBank(), juce::File());
    EXPECT_NE (findDefaultSoundBank(), maker);
    ::setenv ("MIRELUNE_SIN_DESCARGADOS", "", 1);
    EXPECT_EQ (findInstalledBank(), maker);
    bankRootFolder().deleteRecursively();
}

TEST_F (BankLookup, AssetFoldersBeforeAnySoundFont)
{
    const auto local = platform::localAppDataFolder();
    const auto anyTembrel = touch (local.getChildFile ("Tembrel/b.sf2"));
    touch (local.getChildFile ("Tembrel/Z.sf2"));
    // Created last but expected first, so creation order cannot explain the result.
    const auto anyFirst = touch (local.getChildFile ("Tembrel/A.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), anyFirst); // sorted by name, ignoring case
    (void) anyTembrel;

    // The named bank three levels above the working folder's Tembrel/Assets.
    const auto up = touch (
        cwd.getParentDirectory().getParentDirectory().getChildFile ("Tembrel/Assets/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), up);

    const auto roaming =
        touch (platform::roamingAppDataFolder().getChildFile ("Mirelune/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), roaming);
    const auto first = touch (local.getChildFile ("Mirelune/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), first);
    // This Tembrel folder lies directly in the test home, outside what SetUp and TearDown delete,
    // and would affect later tests.
    up.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST_F (BankLookup, DebianSoundFontsComeLast)
{
    const juce::File debian ("/usr/share/sounds/sf2");
    auto found = debian.findChildFiles (juce::File::findFiles, false, "*.sf2");
    // Listing can return dangling links, which existsAsFile rejects.
    found.removeIf ([] (const juce::File& f) { return !f.existsAsFile(); });
    if (found.isEmpty())
        GTEST_SKIP() << "no SoundFont in " << debian.getFullPathName();
    // Directory listing order is not fixed, so the expected first file is worked out by full path,
    // ignoring case.
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    EXPECT_EQ (findDefaultSoundBank(), found.getFirst());

    // The named bank up from the working folder, then any of the user's.
    const auto up = touch (
        cwd.getParentDirectory().getParentDirectory().getChildFile ("Tembrel/Assets/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), up);
    // The named bank outranks the two candidates that follow, so it has to go before they can win.
    up.getParentDirectory().getParentDirectory().deleteRecursively();
    const auto here = touch (cwd.getChildFile ("aqui.sf2"));
    EXPECT_EQ (findDefaultSoundBank(), here);
    const auto mine = touch (platform::roamingAppDataFolder().getChildFile ("Tembrel/mio.sf2"));
    // The user's data folder comes before the working folder, where aqui.sf2 still exists.
    EXPECT_EQ (findDefaultSoundBank(), mine);
}

TEST_F (BankLookup, FolderAndParentsStopsBeforeTheRoot)
{
    juce::Array<juce::File> list;
    addFolderAndParents (list, juce::File ("/a/b/c"));
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], juce::File ("/a/b/c"));
    // The folder itself comes first, then /a/b, then /a; the root is left out.
    EXPECT_EQ (list[2], juce::File ("/a"));

    list.clear();
    addFolderAndParents (list, juce::File ("/1/2/3/4/5/6/7/8/9/10/11/12"));
    // At most ten entries are added: from the twelfth level up to /1/2/3.
    EXPECT_EQ (list.size(), 10);
    list.clear();
    addFolderAndParents (list, juce::File ("/"));
    EXPECT_TRUE (list.isEmpty());
}
