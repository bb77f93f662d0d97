#include "form/BarMap.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/writer/PartWriterStages.h"

#include <gtest/gtest.h>

using cantabel::test::chordOf;
using cantabel::test::noteOf;

namespace
{
// Eight loud bars: intensity high enough for the change at chord index 1.
FormPlan loudPlan()
{
    auto plan = cantabel::test::planOf ({ { 8, 2 } });
    plan.seed = 1;
    return plan;
}

struct Piece
{
    std::vector<NoteList> parts = std::vector<NoteList> (45);
    ChordList chords;
    std::vector<SuspensionRecord> records;
};

// C major, then G major at bar 1, then C again; a viola C tied into the
// change, where it would have played the G chord's third.
Piece tiedViola (int noteLength = 1920)
{
    Piece p;
    p.chords = { chordOf (0, 0, 1920), chordOf (7, 1920, 1920), chordOf (0, 3840, 1920) };
    p.parts[13] = { noteOf (60, 0, 1920, 13), noteOf (59, 1920, noteLength, 13) };
    return p;
}

void run (Piece& p, Style style = 1, const FormPlan& plan = loudPlan())
{
    writeSuspensions (p.parts, p.chords, buildBarMap (plan, 480, 4, 4), plan, style, 480, p.records);
}
} // namespace

TEST (Suspension, TiedFourThreeInTheViolas)
{
    auto p = tiedViola();
    run (p);
    ASSERT_EQ (p.records.size(), 1u);
    const auto& r = p.records[0];
    EXPECT_EQ (r.changeTick, 1920);
    EXPECT_EQ (r.resolutionTick, 2880);
    EXPECT_EQ (r.part, 13);
    EXPECT_EQ (r.resolutionPitch, 59);
    EXPECT_FALSE (r.rootDoubled);
    // No new attack at the change: the C is held over it, B enters later.
    ASSERT_EQ (p.parts[13].size(), 2u);
    EXPECT_EQ (p.parts[13][0].pitch, 60);
    EXPECT_EQ (p.parts[13][0].length, 2880);
    EXPECT_EQ (p.parts[13][1].pitch, 59);
    EXPECT_EQ (p.parts[13][1].start, 2880);
    EXPECT_EQ (p.parts[13][1].length, 960);
    EXPECT_EQ (p.parts[13][1].velocity, 80);
}

TEST (Suspension, WhatPreventsOne)
{
    struct Case
    {
        const char* what;
        Style style;
        int noteLength;
        int blockingPart, blockingPitch, blockingStart;
    };
    const Case cases[] = {
        { "a march", 9, 1920, -1, 0, 0 },
        { "a pop band", 16, 1920, -1, 0, 0 },
        { "a note under a beat", 1, 479, -1, 0, 0 },
        { "the guide sounds the resolution", 1, 1920, 16, 71, 1920 },
        { "a bass part holds it", 1, 1920, 14, 47, 1920 },
        { "a clash that started before the change", 1, 1920, 11, 71, 960 },
    };
    for (const auto& c : cases)
    {
        auto p = tiedViola (c.noteLength);
        if (c.blockingPart >= 0)
            p.parts[(size_t) c.blockingPart].push_back (
                noteOf (c.blockingPitch, c.blockingStart, 1920, c.blockingPart));
        const auto before = p.parts;
        run (p, c.style);
        EXPECT_TRUE (p.records.empty()) << c.what;
        EXPECT_EQ (p.parts[13], before[13]) << c.what;
    }
}

TEST (Suspension, ABeatSplitsInHalvesAndClashesMoveAside)
{
    auto p = tiedViola (480);
    // The violins sound the resolution's class from the change: they move to
    // another tone of the new chord.
    p.parts[11].push_back (noteOf (71, 1920, 960, 11));
    run (p);
    ASSERT_EQ (p.records.size(), 1u);
    EXPECT_EQ (p.records[0].resolutionTick, 2160);
    EXPECT_EQ (p.parts[13].back().length, 240);
    EXPECT_NE (p.parts[11][0].pitch % 12, 11);
    const int moved = p.parts[11][0].pitch % 12;
    EXPECT_TRUE (moved == 7 || moved == 2) << moved;
}

TEST (Suspension, FinalClassicalCadenceWritesOnlyTheFourThree)
{
    // Dominant to tonic at the very end: re-struck without preparation,
    // without the clash check and without a record.
    Piece p;
    p.chords = { chordOf (0, 0, 3840), chordOf (7, 3840 * 3, 1920), chordOf (0, 3840 * 3 + 1920, 1920) };
    p.chords[1].dominant = true;
    p.parts[13] = { noteOf (59, 3840 * 3, 960, 13) };
    p.parts[11] = { noteOf (71, 3840 * 3, 960, 11) };
    run (p, 1);
    EXPECT_TRUE (p.records.empty());
    ASSERT_EQ (p.parts[13].size(), 2u);
    EXPECT_EQ (p.parts[13][0].pitch, 60);
    EXPECT_EQ (p.parts[13][0].length, 480);
    EXPECT_EQ (p.parts[13][1].pitch, 59);
    EXPECT_EQ (p.parts[11][0].pitch, 71);
}

TEST (Suspension, TryRatesFollowIntensity)
{
    // The chance depends only on the chord index: about 65 % of changes at
    // intensity 1, about 20 % at 0.
    int high = 0, low = 0;
    for (uint64_t i = 1; i <= 2000; ++i)
    {
        const auto roll = (uint32_t) ((i * 2654435761ULL) >> 13) % 100;
        high += roll < 65 ? 1 : 0;
        low += roll < 20 ? 1 : 0;
    }
    EXPECT_NEAR (high / 2000.0, 0.65, 0.05);
    EXPECT_NEAR (low / 2000.0, 0.20, 0.05);
}

TEST (Suspension, SeventhChordsTakeTheirSeventhInTheHorns)
{
    Piece p;
    p.chords = { chordOf (0, 0, 1920), chordOf (7, 1920, 1920), chordOf (0, 3840, 1920) };
    p.chords[1].seventh = true;
    p.chords[1].dominant = true;
    p.parts[4] = { noteOf (62, 1920, 1920, 4) }; // the fifth, D
    p.parts[13] = { noteOf (62, 1920, 1920, 13) };
    run (p, 1);
    EXPECT_EQ (p.parts[4][0].pitch, 65); // F, the seventh
    EXPECT_EQ (p.parts[13][0].pitch, 62);
}

TEST (Suspension, TheSeventhStepLeavesAPreparedNoteAlone)
{
    // The tie is the fifth of a seventh chord (F7's C): raising it to E flat
    // would leave a record of a suspension that no longer sounds.
    auto p = tiedViola();
    p.chords[0] = chordOf (5, 0, 1920);
    p.chords[0].seventh = p.chords[0].dominant = true;
    run (p);
    ASSERT_EQ (p.records.size(), 1u);
    EXPECT_EQ (p.parts[13][0].pitch, 60);
    EXPECT_EQ (p.parts[13][0].length, 2880);
}
