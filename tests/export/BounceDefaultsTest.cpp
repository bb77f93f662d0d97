#include "TestSupport.h"
#include "export/BounceReset.h"
#include "export/ExportFolder.h"
#include "export/TrackLeadTimes.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using cantabel::test::MessageLoopTest;

class BounceDefaults : public MessageLoopTest
{
};

TEST_F (BounceDefaults, ANewProjectHasTheDefaultLists)
{
    CantabelProcessor p;
    p.bounce.bounceSplit = true;
    p.bounce.equilibrio = { 3.0 };
    p.bounce.bounceSpans.clear();
    resetBounceSettings (p);
    const auto& b = p.bounce;

    EXPECT_FALSE (b.bounceSplit);
    ASSERT_EQ (b.bounceTechs.size(), 45u);
    EXPECT_EQ (b.bounceTechs[8].size(), 5u);
    EXPECT_EQ (b.bounceTechs[0].size(), 8u);
    for (const auto& list : b.bounceTechs)
        for (const auto& key : list)
            EXPECT_EQ (key.note, -1);
    EXPECT_EQ (b.bounceAllowed, std::vector<int32_t> (45, 255));
    EXPECT_EQ (b.bounceSpans.size(), 45u);
    EXPECT_EQ (b.rangos, (std::vector<std::pair<int32_t, int32_t>> (45, { -1, -1 })));
    EXPECT_EQ (b.equilibrio, std::vector<double> (135, 0.0));
    EXPECT_EQ (b.eq.size(), 135u);
    EXPECT_TRUE (b.retrasos.empty());
    EXPECT_TRUE (b.bounceAcordes);
    EXPECT_EQ (b.tipoSala, 1);
    EXPECT_EQ (b.topePrimerPlano, 4.0);
    EXPECT_TRUE (trackLeadTimes (p).empty());
}

TEST_F (BounceDefaults, LeadTimesComeFromTheStoreOrTheLibrary)
{
    CantabelProcessor p;
    p.bounce.adelantar = true;
    p.bounce.perfilLibreria = 2;
    auto leads = trackLeadTimes (p);
    ASSERT_EQ (leads.size(), 135u);
    EXPECT_EQ (leads[11], 55.0);
    EXPECT_EQ (leads[56], 20.0);

    p.bounce.perfilLibreria = 0;
    for (double ms : trackLeadTimes (p))
        EXPECT_EQ (ms, 0.0);

    p.bounce.perfilLibreria = 2;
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
    EXPECT_EQ (exportFolder(), docs.getChildFile ("Cantabel"));
    EXPECT_TRUE (docs.getChildFile ("Cantabel").isDirectory());

    // A file where the product folder should be: the documents folder itself.
    const auto blocked = home.getChildFile ("Blocked");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("Cantabel").replaceWithText ("x"));
    ::setenv ("XDG_DOCUMENTS_DIR", blocked.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (exportFolder(), blocked);

    // No documents folder: home.
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("missing").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (exportFolder(), home.getChildFile ("Cantabel"));
    ::unsetenv ("XDG_DOCUMENTS_DIR");
}
