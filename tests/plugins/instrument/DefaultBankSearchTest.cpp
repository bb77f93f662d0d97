/*
 * Builds a fake machine below one temporary folder, points HOME and the XDG variables at it and
 * checks which instrument bank is found by default. The search is steered by those variables, by
 * MIRELUNE_SIN_DESCARGADOS and by the four paths of a BankSearchOrigin. One test fills the folders
 * and checks the bank chosen, another checks the ordered folder list itself, and the last checks
 * the system folders used when XDG_DATA_DIRS is not set.
 */
#include "TestSupport.h"

#include "platform/SystemPaths.h"
#include "plugins/instrument/DefaultBankSearch.h"

#include <gtest/gtest.h>

namespace
{
using namespace cantabel::test;

// A fake machine: HOME and the XDG folders, two system data folders, a
// host with the plug-in bundle, a working folder and a shared SoundFont
// folder, all below one temporary root.
class DefaultBankSearchTest : public ::testing::Test
{
protected:
    // path() reads root, so root must be built before the environment members. The order of the
    // member declarations decides that, not the order of this list. The relative entry in
    // XDG_DATA_DIRS is there to be skipped.
    DefaultBankSearchTest() :
        root (makeTempFolder ("mirelune-search")),
        home ("HOME", path ("home").toRawUTF8()),
        data ("XDG_DATA_HOME", path ("home/.local/share").toRawUTF8()),
        config ("XDG_CONFIG_HOME", path ("home/.config").toRawUTF8()),
        system ("XDG_DATA_DIRS", (path ("sys1") + ":relative/ignored:" + path ("sys2")).toRawUTF8())
    {
    }
    ~DefaultBankSearchTest() override { root.deleteRecursively(); }

    juce::String path (const char* relative) const { return root.getChildFile (relative).getFullPathName(); }

    // The paths are, in order, the plug-in binary, the host program, the working folder and the
    // shared SoundFont folder. Neither binary is ever created: the search has to work from the
    // paths alone.
    mirelune::BankSearchOrigin origin() const
    {
        return { root.getChildFile ("hosts/plug/Mirelune.vst3/Contents/x86_64-linux/Mirelune.so"),
                 root.getChildFile ("bin/host"), root.getChildFile ("work"), root.getChildFile ("debian-sf2") };
    }

    void makeFile (const juce::String& relative) const
    {
        const auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        // The content is no SoundFont, so a bank can be found only by its name and place, not by
        // reading it.
        f.replaceWithText ("x");
    }

    // Must stay the first member, because the environment members below take their values from it.
    juce::File root;
    ScopedEnv home, data, config, system;
};

TEST_F (DefaultBankSearchTest, FindsTheBankOfEachStepInOrder)
{
    const char* const sonatina = "Sonatina_Symphonic_Orchestra.sf2";
    const juce::String installed = "home/.local/share/Mirelune/Bancos/Nivora Orquesta";
    const juce::String pluginFolder = "hosts/plug/Mirelune.vst3/Contents/x86_64-linux";
    struct Case
    {
        const char* name;
        std::vector<juce::String> files;
        std::vector<juce::String> folders;
        bool withoutDownloads;
        juce::String expected; // relative to the root; empty: nothing
    };
    // Cases with two banks fix the order: an installed bank with its .instalado mark beats a loose
    // SoundFont, Sonatina beats other SoundFonts in the listed folders, and the shared folder
    // comes after the listed folders and their product subfolders. In those subfolders the product
    // outranks the folder: work/Mirelune wins over bin/Tembrel although bin is listed before work.
    // With case folded, A.SF2 sorts before a2.sf2 because the dot comes before the 2.
    const std::vector<Case> cases = {
        { "installed bank over a SoundFont beside the plug-in",
          { installed + "/.instalado", pluginFolder + "/beside.sf2" },
          {},
          false,
          installed },
        { "installed bank ignored when downloads are off",
          { installed + "/.instalado", pluginFolder + "/beside.sf2" },
          {},
          true,
          pluginFolder + "/beside.sf2" },
        { "an installed folder without its mark is no bank", {}, { installed }, false, "" },
        { "Sonatina in a machine folder beats any SoundFont of the user",
          { juce::String ("sys2/Tembrel/") + sonatina, "home/.local/share/Mirelune/mine.sf2" },
          {},
          false,
          juce::String ("sys2/Tembrel/") + sonatina },
        { "a folder named like Sonatina is not taken",
          { "home/.config/Mirelune/other.sf2" },
          { juce::String ("home/.local/share/Mirelune/") + sonatina },
          false,
          "home/.config/Mirelune/other.sf2" },
        { "the first SoundFont by name, case folded",
          { "home/.local/share/Tembrel/b.sf2", "home/.local/share/Tembrel/A.SF2", "home/.local/share/Tembrel/a2.sf2",
            "home/.local/share/Tembrel/a.txt" },
          {},
          false,
          "home/.local/share/Tembrel/A.SF2" },
        { "product folders before the walk from the plug-in",
          { pluginFolder + "/beside.sf2", "sys1/Mirelune/system.sf2" },
          {},
          false,
          "sys1/Mirelune/system.sf2" },
        { "the walk reaches the folder holding the bundle", { "hosts/plug/up.sf2" }, {}, false, "hosts/plug/up.sf2" },
        { "the host's own folder", { "bin/host.sf2" }, {}, false, "bin/host.sf2" },
        { "the working folder's Assets before the folder itself",
          { "work/Assets/assets.sf2", "work/a.sf2" },
          {},
          false,
          "work/Assets/assets.sf2" },
        { "the shared SoundFont folder after every folder of the list",
          { "debian-sf2/TimGM6mb.sf2", "work/z.sf2" },
          {},
          false,
          "work/z.sf2" },
        { "any SoundFont in a product subfolder before the shared SoundFont folder",
          { "debian-sf2/TimGM6mb.sf2", "work/Mirelune/sub.sf2" },
          {},
          false,
          "work/Mirelune/sub.sf2" },
        { "Sonatina in a Mirelune folder beside the plug-in before Debian's default bank",
          { "debian-sf2/default-GM.sf2", "debian-sf2/FluidR3_GM.sf2", pluginFolder + "/Mirelune/" + sonatina },
          {},
          false,
          pluginFolder + "/Mirelune/" + sonatina },
        { "the shared SoundFont folder when nothing else holds a bank, first by name",
          { "debian-sf2/default-GM.sf2", "debian-sf2/FluidR3_GM.sf2", "debian-sf2/notes.txt" },
          {},
          false,
          "debian-sf2/default-GM.sf2" },
        { "Sonatina in a product subfolder before any SoundFont in one",
          { "work/Tembrel/any.sf2", juce::String ("work/Mirelune/") + sonatina },
          {},
          false,
          juce::String ("work/Mirelune/") + sonatina },
        { "any SoundFont in a product subfolder, Mirelune before Tembrel",
          { "bin/Tembrel/t.sf2", "work/Mirelune/m.sf2" },
          {},
          false,
          "work/Mirelune/m.sf2" },
        { "nothing anywhere", {}, {}, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The content goes but the root stays, so a bank of an earlier case can't win this one and
        // the environment still points at the right paths.
        for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            child.deleteRecursively();
        for (const auto& f : c.files)
            makeFile (f);
        for (const auto& f : c.folders)
            root.getChildFile (f).createDirectory();
        // Lives for one pass of the loop. The value 1 turns installed banks off; null leaves the
        // variable unset, so they count.
        ScopedEnv downloads ("MIRELUNE_SIN_DESCARGADOS", c.withoutDownloads ? "1" : nullptr);
        const auto found = mirelune::findDefaultInstrumentBankFrom (origin());
        // A default juce::File is how the search says that it found nothing.
        EXPECT_EQ (found, c.expected.isEmpty() ? juce::File() : root.getChildFile (c.expected))
            << found.getFullPathName();
    }
}

TEST_F (DefaultBankSearchTest, FolderListFollowsTheUserTheMachineAndThePlugIn)
{
    // The test creates none of these folders, so the list holds candidates whether they exist or
    // not.
    const auto folders = mirelune::defaultBankSearchFolders (origin());
    juce::StringArray relative;
    for (const auto& f : folders)
        relative.add (f.getRelativePathFrom (root));
    // Each product has its user data folder, its user config folder and then the XDG_DATA_DIRS
    // entries, and Mirelune's four come before Tembrel's. relative/ignored is absent. The host's
    // walk starts at bin and passes the root, which the plug-in's walk has already listed as ".",
    // so its next new entry is the parent of the root.
    const juce::StringArray expected = {
        "home/.local/share/Mirelune",
        "home/.config/Mirelune",
        "sys1/Mirelune",
        "sys2/Mirelune",
        "home/.local/share/Tembrel",
        "home/.config/Tembrel",
        "sys1/Tembrel",
        "sys2/Tembrel",
        // Six folders up from the plug-in's own, then the host's walk
        // without the folders already listed.
        "hosts/plug/Mirelune.vst3/Contents/x86_64-linux",
        "hosts/plug/Mirelune.vst3/Contents",
        "hosts/plug/Mirelune.vst3",
        "hosts/plug",
        "hosts",
        ".",
        "bin",
        root.getParentDirectory().getRelativePathFrom (root),
        "work/Assets",
        "work",
    };
    // Comparing the joined text checks order and number at once and shows the whole list on
    // failure.
    EXPECT_EQ (relative.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // Never the root itself: a plug-in just below it adds only its folder.
    const auto top = mirelune::defaultBankSearchFolders ({ juce::File ("/Mirelune.so"), {}, {}, {} });
    EXPECT_FALSE (top.contains (juce::File ("/")));
    // One step up from /opt is the file system root, where the walk must stop without adding it.
    const auto shallow = mirelune::defaultBankSearchFolders ({ juce::File ("/opt/Mirelune.so"), {}, {}, {} });
    EXPECT_TRUE (shallow.contains (juce::File ("/opt")));
    EXPECT_FALSE (shallow.contains (juce::File ("/")));
}

TEST_F (DefaultBankSearchTest, MachineFoldersDefaultToTheXdgPair)
{
    // Overrides the fixture's sys1 and sys2 for this test, so that the fallback pair applies, in
    // this order.
    ScopedEnv unset ("XDG_DATA_DIRS", nullptr);
    const auto folders = platform::systemDataFolders();
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (folders[0], juce::File ("/usr/local/share"));
    EXPECT_EQ (folders[1], juce::File ("/usr/share"));
}
} // namespace
