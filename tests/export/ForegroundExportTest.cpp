/*
 * Checks that layoutExportTracks writes a track's volume and corrects its expression bar by bar.
 * Two parts have notes but one alone has settings, so the other must come through unchanged.
 */
#include "export/ExportTrackLayout.h"
#include "orchestration/OrchestrationFixtures.h"

#include <gtest/gtest.h>

using cantabel::test::noteOf;

TEST (ForegroundExport, ExpressionOfATrackTakesItsCorrections)
{
    std::vector<NoteList> parts (45);
    parts[11] = { noteOf (67, 0, 480, 11) };
    parts[12] = { noteOf (64, 0, 480, 12) };
    std::vector<ControllerList> controllers (45);
    controllers[11] = { { 0, 11, 100, 11 }, { 1920, 11, 100, 11 }, { 1920, 1, 100, 11 } };
    controllers[12] = { { 1920, 11, 100, 12 } };

    ExportSettings settings;
    settings.division = 0; // taken as 480
    settings.barStarts = { 0, 1920, 3840 };
    settings.trackVolumes.assign (45, -1);
    settings.trackVolumes[11] = 90;
    settings.foregroundDb.resize (135);
    // One decibel value per bar: 0 leaves the 100 at tick 0 alone, and 4 from tick 1920 raises 100
    // to 126.
    settings.foregroundDb[11] = { 0.0, 4.0 };
    settings.foregroundDb[56] = { 8.0, 8.0 }; // the short-notes track: not in a one-track layout

    const auto tracks = layoutExportTracks (parts, {}, controllers, settings);
    ASSERT_EQ (tracks.size(), 2u);
    // The volume of 90 comes first, as controller 7 at tick 0. Controller 1 keeps its 100 at tick
    // 1920, since the correction touches expression alone.
    const ControllerList violins = { { 0, 7, 90, 0 }, { 0, 11, 100, 11 }, { 1920, 11, 126, 11 }, { 1920, 1, 100, 11 } };
    EXPECT_EQ (tracks[0].controllers, violins);
    EXPECT_EQ (tracks[1].controllers, controllers[12]);
}
