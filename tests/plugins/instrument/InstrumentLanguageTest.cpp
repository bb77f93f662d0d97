/*
 * Checks how the language choice is resolved and how texts are translated by it. Tests write the
 * product's file or the legacy one and read the setting back with loadLanguageSetting;
 * initEnglishFlag then combines that setting with the system locale into the flag that tr follows.
 * Files and flag are shared state, so both folders are removed before and after each test and the
 * flag ends switched off.
 */
#include "TestSupport.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "sound/libbase/DownloadServer.h"

#include <gtest/gtest.h>

namespace
{
using namespace cantabel::test;

class InstrumentLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override { clearFiles(); }
    void TearDown() override
    {
        clearFiles();
        mirelune::setEnglishActive (false);
    }
    static void clearFiles()
    {
        // Whole parent folders go, not just the files, so both paths must lead to folders that
        // hold nothing but test data.
        mirelune::languageFilePath().getParentDirectory().deleteRecursively();
        mirelune::legacyLanguageFilePath().getParentDirectory().deleteRecursively();
    }
    static void write (const juce::File& file, const char* text)
    {
        file.getParentDirectory().createDirectory();
        // With a null line ending JUCE writes the text's own line breaks unchanged, so " EN\r\n"
        // reaches the disk exactly as given.
        file.replaceWithText (text, false, false, nullptr);
    }
};

TEST_F (InstrumentLanguageTest, FileAndSystemLanguageDecideTogether)
{
    enum Files
    {
        ownEnglishLine,
        ownWord,
        legacySpanish,
    };
    struct Row
    {
        const char* lang;
        bool english[3]; // by Files
    };
    // " EN\r\n" is English whatever the system says, "english" is automatic,
    // and a legacy "es" is Spanish when the product has no file.
    const Row rows[] = {
        { "es_ES.UTF-8", { true, false, false } },
        { "es_419.UTF-8", { true, false, false } },
        { "eu_ES", { true, true, false } },
        { "ca_ES", { true, true, false } },
        { "C", { true, true, false } },
    };
    // By the usual locale rules these three outrank LANG, so a value from the developer's shell
    // would hide the one each row sets.
    ScopedEnv language ("LANGUAGE", nullptr), all ("LC_ALL", nullptr), messages ("LC_MESSAGES", nullptr);
    for (const auto& row : rows)
    {
        ScopedEnv lang ("LANG", row.lang);
        for (int f = 0; f < 3; ++f)
        {
            clearFiles();
            if (f == ownEnglishLine)
                write (mirelune::languageFilePath(), " EN\r\n");
            else if (f == ownWord)
                write (mirelune::languageFilePath(), "english");
            else
                write (mirelune::legacyLanguageFilePath(), "es");
            const auto setting = mirelune::loadLanguageSetting();
            EXPECT_EQ (setting, juce::String (f == ownEnglishLine ? "en"
                                              : f == ownWord      ? "auto"
                                                                  : "es"))
                << row.lang << " file " << f;
            // Turns setting and locale into the flag: under eu_ES the three files give true, true,
            // false, because automatic means Spanish only for an es locale.
            mirelune::initEnglishFlag();
            EXPECT_EQ (mirelune::englishActive(), row.english[f]) << row.lang << " file " << f;
        }
    }
}

TEST_F (InstrumentLanguageTest, ProductFileWinsOverLegacyAndIsWrittenWithCrLf)
{
    write (mirelune::legacyLanguageFilePath(), "es");
    ASSERT_TRUE (mirelune::writeLanguageSetting ("en"));
    EXPECT_EQ (mirelune::languageFilePath().loadFileAsString(), juce::String ("en\r\n"));
    EXPECT_EQ (mirelune::loadLanguageSetting(), juce::String ("en"));
    ASSERT_TRUE (mirelune::writeLanguageSetting ("auto"));
    EXPECT_EQ (mirelune::languageFilePath().loadFileAsString(), juce::String ("auto\r\n"));
    // A folder where the file should be counts as no file.
    mirelune::languageFilePath().deleteFile();
    mirelune::languageFilePath().createDirectory();
    // The legacy "es" from the start is still on disk, so the fallback finds it.
    EXPECT_EQ (mirelune::loadLanguageSetting(), juce::String ("es"));
}

TEST_F (InstrumentLanguageTest, TranslatesExactlyTheTableKeys)
{
    EXPECT_EQ (mirelune::textPairCount(), 46);
    const char* const both[] = { "Liberacion", "Liberación" };
    for (const char* text : both)
    {
        mirelune::setEnglishActive (true);
        EXPECT_EQ (mirelune::tr (text), juce::String ("Release"));
        mirelune::setEnglishActive (false);
        // The accented key needs fromUTF8, since juce::String's plain constructor expects ASCII.
        EXPECT_EQ (mirelune::tr (text), juce::String::fromUTF8 (text));
    }
    mirelune::setEnglishActive (true);
    EXPECT_EQ (mirelune::tr ("Texto que no esta"), juce::String ("Texto que no esta"));
    EXPECT_EQ (mirelune::tr (nullptr), juce::String());
    EXPECT_EQ (mirelune::tr ("Salida"), juce::String ("Output"));
    // The server's host name sits inside the texts that name it.
    EXPECT_EQ (mirelune::tr (tembrel::searchingHostText.c_str()),
               "Looking for the sounds on " + juce::String (tembrel::downloadServerHost) + "...");
}
} // namespace
