/*
 * Checks what an export starts from: the settings of a new project, the lead time of each track
 * and the folder the files go to. The first tests change the processor's bounce settings and read
 * back what the functions make of them. The folder tests steer exportFolder through environment
 * variables and real folders below a temporary home. Environment and language outlive a single
 * call, so the tests put them back.
 */
#include "TestSupport.h"
#include "export/BounceReset.h"
#include "export/ExportFolder.h"
#include "export/TrackLeadTimes.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using cantabel::test::MessageLoopTest;

// Adds nothing to MessageLoopTest; it gives the suite its name.
class BounceDefaults : public MessageLoopTest
{
};

TEST_F (BounceDefaults, ANewProjectHasTheDefaultLists)
{
    CantabelProcessor p;
    // Three settings are spoiled first, so the checks below show that the reset restores them and
    // not just that the constructor set them.
    p.bounce.bounceSplit = true;
    p.bounce.equilibrio = { 3.0 };
    p.bounce.bounceSpans.clear();
    resetBounceSettings (p);
    const auto& b = p.bounce;

    EXPECT_FALSE (b.bounceSplit);
    ASSERT_EQ (b.bounceTechs.size(), 45u);
    EXPECT_EQ (b.bounceTechs[8].size(), 5u);
    EXPECT_EQ (b.bounceTechs[0].size(), 8u);
    // MIDI notes run from 0 to 127, so -1 marks a key with no note set.
    for (const auto& list : b.bounceTechs)
        for (const auto& key : list)
            EXPECT_EQ (key.note, -1);
    // Comparing whole vectors checks length and values at once: 45 entries here, 135 for
    // equilibrio.
    EXPECT_EQ (b.bounceAllowed, std::vector<int32_t> (45, 255));
    EXPECT_EQ (b.bounceSpans.size(), 45u);
    EXPECT_EQ (b.rangos, (std::vector<std::pair<int32_t, int32_t>> (45, { -1, -1 })));
    EXPECT_EQ (b.equilibrio, std::vector<double> (135, 0.0));
    EXPECT_EQ (b.eq.size(), 135u);
    EXPECT_TRUE (b.retrasos.empty());
    EXPECT_TRUE (b.bounceAcordes);
    EXPECT_EQ (b.tipoSala, 1);
    EXPECT_EQ (b.topePrimerPlano, 4.0);
    // The defaults give an empty list, not a list of zeros. The next test sets adelantar and gets
    // 135 entries.
    EXPECT_TRUE (trackLeadTimes (p).empty());
}

TEST_F (BounceDefaults, LeadTimesComeFromTheStoreOrTheLibrary)
{
    CantabelProcessor p;
    p.bounce.adelantar = true;
    p.bounce.perfilLibreria = 2;
    auto leads = trackLeadTimes (p);
    ASSERT_EQ (leads.size(), 135u);
    // Nothing is stored in retrasos yet, so these times come from the library profile.
    EXPECT_EQ (leads[11], 55.0);
    EXPECT_EQ (leads[56], 20.0);

    p.bounce.perfilLibreria = 0;
    for (double ms : trackLeadTimes (p))
        EXPECT_EQ (ms, 0.0);

    p.bounce.perfilLibreria = 2;
    // Stored times win where they are usable: 400 is cut to 250 and -5 raised to 0. NaN and
    // infinity are passed over for the library's 45, and track 11, beyond the four stored entries,
    // keeps the library's 55.
    p.bounce.retrasos = { 400.0, -5.0, std::nan (""), INFINITY };
    leads = trackLeadTimes (p);
    EXPECT_EQ (leads[0], 250.0);
    EXPECT_EQ (leads[1], 0.0);
    EXPECT_EQ (leads[2], 45.0);
    EXPECT_EQ (leads[3], 45.0);
    EXPECT_EQ (leads[11], 55.0);
}

TEST (ExportFolder, ProductFolderInDocumentsElseTheBase)
{
    const auto home = cantabel::test::IsolatedHome::home();
    const auto docs = home.getChildFile ("Docs");
    ASSERT_TRUE (docs.createDirectory());
    ::setenv ("XDG_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);
    // Only Docs exists so far, so exportFolder has to create the product folder as well as name
    // it.
    EXPECT_EQ (exportFolder(), docs.getChildFile ("Cantabel"));
    EXPECT_TRUE (docs.getChildFile ("Cantabel").isDirectory());

    // A file where the product folder should be: the documents folder itself.
    const auto blocked = home.getChildFile ("Blocked");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("Cantabel").replaceWithText ("x"));
    ::setenv ("XDG_DOCUMENTS_DIR", blocked.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (exportFolder(), blocked);

    // A documents folder that cannot be made: home.
    const auto plain = home.getChildFile ("plain");
    // A plain file can have no folder below it, so creating Docs fails whatever rights the test
    // runs with.
    ASSERT_TRUE (plain.replaceWithText ("x"));
    ::setenv ("XDG_DOCUMENTS_DIR", plain.getChildFile ("Docs").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (exportFolder(), home.getChildFile ("Cantabel"));
    ::unsetenv ("XDG_DOCUMENTS_DIR");
}

// One folder in every language, in the documents folder the desktop names,
// made on a home that has none yet; the file dialogs open the same one.
TEST (ExportFolder, TheSameFolderInEveryLanguageWithOrWithoutDocuments)
{
    struct Case
    {
        const char* name;
        const char* xdgDocuments; // relative to the home, or nullptr
        const char* userDirsLine; // for user-dirs.dirs, or nullptr
        const char* existing;     // made before the first export, or nullptr
        const char* expected;     // relative to the home
    };
    // Each case names the documents folder in at most one way; where none does, Documents below
    // the home is expected.
    const Case cases[] = {
        { "fresh home", nullptr, nullptr, nullptr, "Documents/Cantabel" },
        { "home with Documents", nullptr, nullptr, "Documents", "Documents/Cantabel" },
        { "XDG_DOCUMENTS_DIR not made yet", "Escritorio/Docs", nullptr, nullptr, "Escritorio/Docs/Cantabel" },
        { "user-dirs.dirs not made yet", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"", nullptr,
          "Documentos/Cantabel" },
        { "user-dirs.dirs made", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"", "Documentos",
          "Documentos/Cantabel" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own home, so a folder made by one case cannot help the next.
        const auto home = cantabel::test::makeTempFolder ("cantabel-export-home");
        ASSERT_NE (home, juce::File());
        const cantabel::test::ScopedEnv homeEnv ("HOME", home.getFullPathName().toRawUTF8());
        // Points at the .config folder where the case's user-dirs.dirs is written, so the settings
        // of whoever runs the test stay out of it.
        const cantabel::test::ScopedEnv config ("XDG_CONFIG_HOME",
                                                home.getChildFile (".config").getFullPathName().toRawUTF8());
        const auto xdg =
            c.xdgDocuments != nullptr ? home.getChildFile (c.xdgDocuments).getFullPathName() : juce::String();
        const cantabel::test::ScopedEnv docsEnv ("XDG_DOCUMENTS_DIR",
                                                 c.xdgDocuments != nullptr ? xdg.toRawUTF8() : nullptr);
        // The line is written with $HOME unexpanded; the expected path comes out only if it is
        // replaced by the temporary home.
        if (c.userDirsLine != nullptr)
            ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").create() &&
                         home.getChildFile (".config/user-dirs.dirs").replaceWithText (c.userDirsLine));
        if (c.existing != nullptr)
            ASSERT_TRUE (home.getChildFile (c.existing).createDirectory());

        const auto expected = home.getChildFile (c.expected);
        // The first call may have to create the folder and the later two find it there, so both
        // paths run, with the language changing in between.
        for (const bool english : { true, false, true })
        {
            setEnglishActive (english);
            const auto folder = exportFolder();
            setEnglishActive (false);
            EXPECT_EQ (folder, expected) << (english ? "English" : "Spanish");
            EXPECT_TRUE (folder.isDirectory());
        }
        // Neither the fallback folder directly in the home nor one under a translated name may
        // appear beside the expected one.
        EXPECT_FALSE (home.getChildFile ("Cantabel").exists());
        EXPECT_FALSE (home.getChildFile ("Symphonic Cantabel").exists());
        home.deleteRecursively();
    }
}
