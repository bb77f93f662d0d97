/*
 * Checks how a processor's project state becomes export settings. The first two tests call
 * makeExportSettings for the metre, tempo and key maps, without and with form sections; the last
 * calls buildExportSettings, which also takes in the bounce options, track advances and volumes.
 * Projects are set up by writing the processor's fields directly, so the last test fills
 * p.timeline from the plan itself before it builds the settings.
 */
#include "export/ExportSettings.h"
#include "TestSupport.h"
#include "form/SectionTimeline.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using cantabel::test::MessageLoopTest;

class ExportSettingsTest : public MessageLoopTest
{
};

TEST_F (ExportSettingsTest, AProjectWithoutSectionsHasOneMetreAndOneTempo)
{
    struct Case
    {
        int num, den, tempo, key;
        TimeSignatureChange metre;
        TempoChange firstTempo;
        int exportedKey;
    };
    // A numerator of 0 gives 4/4 whatever the denominator, a tempo of 0 gives 112 and a key of -2
    // gives 0, while 11 passes unchanged.
    const Case cases[] = {
        { 3, 4, 90, 5, { 0, 3, 4 }, { 0, 90 }, 5 },
        { 0, 16, 112, -2, { 0, 4, 4 }, { 0, 112 }, 0 },
        { 6, 8, 0, 0, { 0, 6, 8 }, { 0, 112 }, 0 },
        { 2, 2, 60, 11, { 0, 2, 2 }, { 0, 60 }, 11 },
    };
    for (const auto& c : cases)
    {
        CantabelProcessor p;
        p.melody.timeNum = c.num;
        p.melody.timeDen = c.den;
        p.tempo = c.tempo;
        p.key = c.key;
        const auto s = makeExportSettings (p, "t\xC3\xADtulo");
        EXPECT_EQ (s.timeSignatures, std::vector<TimeSignatureChange>{ c.metre }) << c.num << "/" << c.den;
        EXPECT_EQ (s.tempos, std::vector<TempoChange>{ c.firstTempo }) << c.tempo;
        EXPECT_EQ (s.key, c.exportedKey);
        // Without sections there are no key changes, so s.key alone speaks for the whole piece and
        // both lists stay empty.
        EXPECT_TRUE (s.keys.empty());
        EXPECT_TRUE (s.keyMinorFlags.empty());
        EXPECT_EQ (s.title, "t\xC3\xADtulo");
        EXPECT_EQ (s.division, 480);
    }
}

TEST_F (ExportSettingsTest, SectionsGiveTheMapsAndTheirModes)
{
    struct Case
    {
        const char* what;
        int scale;
        // In these cases 0 turns a minor middle section major but leaves the last one minor, 1
        // keeps the mode and 2 switches it. Blues ignores even 2.
        int middleModeChange;
        int lastModeChange;
        std::vector<int32_t> flags;
        bool pieceMinor;
        // The defaults fit the cases where the written key is the tonic itself: the piece on 2,
        // the middle section five semitones up on 7. The Dorian case overrides both, with 9 and 0.
        int pieceKey = 2;
        int middleKey = 7;
    };
    const Case cases[] = {
        { "natural minor: the contrasting section turns major", 1, 0, 0, { 1, 0, 1 }, true },
        // D Dorian is written as A minor; the contrasting G and the last D
        // sections turn Mixolydian, written as C and G major.
        { "Dorian takes its relative minor's signature, Mixolydian its relative major's",
          5,
          0,
          2,
          { 1, 0, 0 },
          true,
          9,
          0 },
        { "a kept mode stays minor", 2, 1, 0, { 1, 1, 1 }, true },
        { "major: parallel minor by mode change", 0, 1, 2, { 0, 0, 1 }, false },
        { "blues never changes", 10, 2, 2, { 1, 1, 1 }, true },
    };
    for (const auto& c : cases)
    {
        CantabelProcessor p;
        p.melody.scale = c.scale;
        p.tempo = 100;
        p.key = 2;
        // The last argument shifts the key: 5 on top of p.key 2 puts the middle section on 7.
        p.formPlan.sections = { makeSection ("A", 4, 1, 0), makeSection ("B", 4, 1, 5), makeSection ("C", 4, 1, 0) };
        p.formPlan.sections[1].modeChange = c.middleModeChange;
        p.formPlan.sections[2].modeChange = c.lastModeChange;
        p.formPlan.sections[1].meterNum = 6;
        p.formPlan.sections[1].meterDen = 8;
        p.formPlan.sections[1].tempo = 80;
        p.formPlan.endingKind = 0;
        const auto s = makeExportSettings (p, "x");
        EXPECT_EQ (s.minor, c.pieceMinor) << c.what;
        EXPECT_EQ (s.keyMinorFlags, c.flags) << c.what;
        ASSERT_EQ (s.timeSignatures.size(), 3u);
        // Four bars of 4/4 at 480 ticks a beat are 4 x 4 x 480 = 7680, the tick where the second
        // section brings in its own metre, key and tempo.
        EXPECT_EQ (s.timeSignatures[1], (TimeSignatureChange{ 7680, 6, 8 }));
        ASSERT_EQ (s.keys.size(), 3u);
        EXPECT_EQ (s.key, c.pieceKey) << c.what;
        EXPECT_EQ (s.keys[1], (KeyChange{ 7680, c.middleKey })) << c.what;
        EXPECT_EQ (s.tempos[1], (TempoChange{ 7680, 80 }));

        // The ritardando points follow the section entries, each at the tempo in force.
        const auto timeline = buildSectionTimeline (p.formPlan, 100, 4, 4, 480, 2, c.pieceMinor);
        // Three section entries come first, so point i of the timeline is expected at index 3 + i.
        // The timeline is built from the same plan, tempo, metre, division and key as the
        // settings, otherwise the ticks could not be compared.
        ASSERT_EQ (s.tempos.size(), 3 + timeline.ritardandoPoints.size());
        ASSERT_FALSE (timeline.ritardandoPoints.empty());
        for (size_t i = 0; i < timeline.ritardandoPoints.size(); ++i)
        {
            const auto tick = timeline.ritardandoPoints[i].tick;
            EXPECT_EQ (s.tempos[3 + i], (TempoChange{ tick, tempoAtTick (timeline, tick) }));
        }
        // Index 2 is the entry of the last section, so the piece has to end slower than that
        // section began.
        EXPECT_LT (s.tempos.back().bpm, s.tempos[2].bpm);
    }
}

TEST_F (ExportSettingsTest, ExportOptionsLeadsBarsAndBalance)
{
    CantabelProcessor p;
    p.formPlan.sections = { makeSection ("A", 2, 1, 0), makeSection ("B", 2, 1, 0) };
    p.formPlan.sections[1].meterNum = 3;
    p.formPlan.sections[1].meterDen = 4;
    p.timeline = buildSectionTimeline (p.formPlan, 112, 4, 4, 480, 0, false);
    p.bounce.bounceSplit = true;
    p.bounce.bounceLead = 7;
    p.bounce.bounceCapa = true;
    p.bounce.bounceVibratoCC = 2;
    // One note is set so that the comparison of keyswitchNotes below covers more than default
    // values.
    p.bounce.bounceTechs[3][1].note = 24;
    p.bounce.adelantar = true;
    p.bounce.perfilLibreria = 1;
    // Filled while primerPlano is still off: the corrections must stay out of foregroundDb until
    // that switch is on.
    p.bounce.ajusteExpresion = { { 1.0, 2.0 } };
    p.fullOrchestra = false;

    auto s = buildExportSettings (p, "bounce");
    EXPECT_TRUE (s.split);
    EXPECT_TRUE (s.layer);
    EXPECT_EQ (s.keyswitchLead, 7);
    EXPECT_EQ (s.keyswitchLength, 20);
    EXPECT_EQ (s.vibratoController, 2);
    EXPECT_EQ (s.keyswitchNotes, p.bounce.bounceTechs);
    EXPECT_EQ (s.allowedArticulations, std::vector<int32_t> (45, 255));
    EXPECT_EQ (s.techniqueSpans.size(), 45u);
    EXPECT_FALSE (s.fullOrchestra);
    // 135 is 3 x 45, three blocks with one entry for each part.
    ASSERT_EQ (s.trackAdvanceMs.size(), 135u);
    EXPECT_EQ (s.trackAdvanceMs[11], 50.0);
    // Two 4/4 bars of 1920 ticks bring the second section to 3840, and its first 3/4 bar of 1440
    // ticks leads to 5280. The end of the piece at 6720 is not listed.
    EXPECT_EQ (s.barStarts, (std::vector<int32_t>{ 0, 1920, 3840, 5280 }));
    EXPECT_TRUE (s.foregroundDb.empty());
    EXPECT_TRUE (s.trackVolumes.empty());

    p.bounce.primerPlano = true;
    p.bounce.equilibrioCC7 = true;
    // Balance values are decibels around a volume of 100: 0 gives 100, and 4 gives 126, which fits
    // 100 x 10^(4/40) = 125.9. Extremes are held to 1 and 127. NaN gives -1, the same as a track
    // that has no balance value.
    p.bounce.equilibrio.assign (40, 0.0);
    p.bounce.equilibrio[0] = 4.0;
    p.bounce.equilibrio[1] = 400.0;
    p.bounce.equilibrio[2] = -400.0;
    p.bounce.equilibrio[3] = std::nan ("");
    s = buildExportSettings (p, "bounce");
    EXPECT_EQ (s.foregroundDb, p.bounce.ajusteExpresion);
    ASSERT_EQ (s.trackVolumes.size(), 135u);
    EXPECT_EQ (s.trackVolumes[0], 126);
    EXPECT_EQ (s.trackVolumes[1], 127);
    EXPECT_EQ (s.trackVolumes[2], 1);
    EXPECT_EQ (s.trackVolumes[3], -1);
    EXPECT_EQ (s.trackVolumes[39], 100);
    for (size_t i = 40; i < 135; ++i)
        EXPECT_EQ (s.trackVolumes[i], -1) << i;

    // More balance values than tracks never reach past the 135 entries.
    p.bounce.equilibrio.assign (300, 0.0);
    EXPECT_EQ (buildExportSettings (p, "bounce").trackVolumes, std::vector<int32_t> (135, 100));
}
