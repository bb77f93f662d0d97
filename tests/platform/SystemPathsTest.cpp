/*
 * Sets the environment variables that locate a user's folders and language, then compares the
 * platform functions with the expected answers. Absolute XDG values come first, then folders under
 * HOME, then the home in the account database. The documents test writes its settings file under
 * the isolated home.
 */
#include "platform/SystemPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

TEST (SystemPaths, LanguageCodeRules)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // The first non-empty value decides, in the order of the fields. From de_AT@euro only the
    // language part de is kept, from the list fr:es the first entry, and ES is lower-cased. C and
    // POSIX give an empty code, and the es_ES behind C is not used.
    const Case cases[] = {
        { "", "", "", "es_ES.UTF-8", "es" },
        { "fr:es", "", "", "es_ES.UTF-8", "fr" },
        { "", "de_AT@euro", "", "es_ES", "de" },
        { "", "", "pt_BR.UTF-8", "es_ES", "pt" },
        { "", "C", "", "es_ES", "" },
        { "", "", "", "POSIX", "" },
        { "", "", "", "", "" },
        { "", "", "", "ES_es", "es" },
        { "en-GB", "", "", "", "en" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::languageCodeFrom (c.language, c.lcAll, c.lcMessages, c.lang), juce::String (c.expected))
            << c.language << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

TEST (SystemPaths, XdgFoldersFollowEnvironment)
{
    const auto home = cantabel::test::IsolatedHome::home();
    {
        const cantabel::test::ScopedEnv config ("XDG_CONFIG_HOME", "/tmp/cantabel-xdg-config");
        const cantabel::test::ScopedEnv data ("XDG_DATA_HOME", "/tmp/cantabel-xdg-data");
        EXPECT_EQ (platform::roamingAppDataFolder().getFullPathName(), "/tmp/cantabel-xdg-config");
        EXPECT_EQ (platform::localAppDataFolder().getFullPathName(), "/tmp/cantabel-xdg-data");
        EXPECT_EQ (platform::productDataFolder ("Cantabel").getFullPathName(), "/tmp/cantabel-xdg-config/Cantabel");
    }
    {
        // Relative values are not valid XDG folders.
        const cantabel::test::ScopedEnv config ("XDG_CONFIG_HOME", "relative/dir");
        const cantabel::test::ScopedEnv data ("XDG_DATA_HOME", nullptr);
        // A relative value counts as unset, so the default under home applies instead of a path
        // below the working directory.
        EXPECT_EQ (platform::roamingAppDataFolder(), home.getChildFile (".config"));
        EXPECT_EQ (platform::localAppDataFolder(), home.getChildFile (".local/share"));
    }
}

TEST (SystemPaths, EmptyOrRelativeHomeFallsBackToTheAccountsHome)
{
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    // getpwuid returns static storage that a later call may overwrite, so the path is copied
    // before the platform functions run.
    const juce::File accountHome (juce::String::fromUTF8 (account->pw_dir));
    // These are cleared because a valid value would be used ahead of HOME and hide the fallback.
    const cantabel::test::ScopedEnv config ("XDG_CONFIG_HOME", nullptr);
    const cantabel::test::ScopedEnv data ("XDG_DATA_HOME", nullptr);
    const cantabel::test::ScopedEnv docs ("XDG_DOCUMENTS_DIR", nullptr);
    for (const char* home : { "", "relative/home" })
    {
        const cantabel::test::ScopedEnv homeEnv ("HOME", home);
        EXPECT_EQ (platform::roamingAppDataFolder().getFullPathName(),
                   accountHome.getChildFile (".config").getFullPathName())
            << "HOME=" << home;
        EXPECT_EQ (platform::localAppDataFolder().getFullPathName(),
                   accountHome.getChildFile (".local/share").getFullPathName())
            << "HOME=" << home;
    }
}

TEST (SystemPaths, DocumentsFolderFromUserDirs)
{
    const auto home = cantabel::test::IsolatedHome::home();
    const cantabel::test::ScopedEnv docsEnv ("XDG_DOCUMENTS_DIR", nullptr);
    const auto dirsFile = platform::roamingAppDataFolder().getChildFile ("user-dirs.dirs");
    // The isolated home may lack the config folder, and writing the file needs it.
    dirsFile.getParentDirectory().createDirectory();
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));
    ASSERT_TRUE (
        dirsFile.replaceWithText ("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    // The comment line is skipped and $HOME is replaced by the home folder. The changed answer
    // also shows that the file is looked up again on a later call.
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Dokumente"));
    // Left in place, the file would redirect the documents folder for later tests in this home.
    dirsFile.deleteFile();
}

TEST (SystemPaths, ModuleAndDiskQueries)
{
    EXPECT_TRUE (platform::executableFile().existsAsFile());
    EXPECT_TRUE (platform::moduleFile().existsAsFile());
    EXPECT_GT (platform::freeDiskBytes (juce::File::getSpecialLocation (juce::File::tempDirectory)), 0);
    // A folder that does not exist yet is measured on the volume it would land on.
    EXPECT_GT (platform::freeDiskBytes (juce::File ("/tmp/cantabel-not-there/deeper")), 0);
}
