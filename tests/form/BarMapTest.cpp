/*
 * Checks that a plan of sections, each with its own bar count and metre, turns into the right bar
 * lengths and start ticks, and that lookups by tick or bar number hold at the edges. The plan from
 * mixedMetrePlan is used twice: against lengths worked out by hand, and against
 * buildSectionTimeline, which has to count the same bars. A bar lasts num * ppq * 4 / den ticks,
 * so 7/8 at 480 is 1680.
 */
#include "form/BarMap.h"
#include "form/Metre.h"
#include "form/SectionTimeline.h"

#include <gtest/gtest.h>

namespace
{
// A zero num or den leaves that half of the metre to the piece. The halves are taken separately,
// so 0/8 in a 3/4 piece gives 3/8.
Section metreSection (int bars, int num, int den)
{
    auto s = makeSection ("s", bars, 1, 0);
    s.meterNum = num;
    s.meterDen = den;
    return s;
}

FormPlan mixedMetrePlan()
{
    FormPlan plan;
    plan.sections = {
        metreSection (2, 0, 0),   // piece metre
        metreSection (1, 7, 8),   // 1680
        metreSection (2, 3, 16),  // 360
        metreSection (1, 5, 3),   // 3200: any denominator up to 32 is used as it is
        metreSection (1, 40, 4),  // 32/4: 15360
        metreSection (0, 7, 0),   // one bar of 7 over the piece's denominator
        metreSection (-3, 0, 64), // one bar of 4/32: a section denominator above 32 counts as 32
    };
    return plan;
}
} // namespace

TEST (Metre, PieceDenominatorsOtherThanTwoFourEightCountAsFour)
{
    struct Case
    {
        int num, den;
        Metre expected;
    };
    // An unusual denominator becomes 4 while a positive numerator is kept, even 13. Zero or
    // negative values give 4/4.
    const Case cases[] = { { 3, 4, { 3, 4 } },  { 6, 8, { 6, 8 } },  { 2, 2, { 2, 2 } }, { 3, 16, { 3, 4 } },
                           { 5, 32, { 5, 4 } }, { 6, 1, { 6, 4 } },  { 0, 0, { 4, 4 } }, { -2, -8, { 4, 4 } },
                           { 7, 3, { 7, 4 } },  { 13, 8, { 13, 8 } } };
    for (const auto& c : cases)
        EXPECT_EQ (pieceMetre (c.num, c.den), c.expected) << c.num << "/" << c.den;
}

TEST (BarMap, MixedSectionMetres)
{
    const auto map = buildBarMap (mixedMetrePlan(), 480, 4, 4);
    const std::vector<int32_t> lengths{ 1920, 1920, 1680, 360, 360, 3200, 15360, 3360, 240 };
    EXPECT_EQ (map.barLengths, lengths);
    ASSERT_EQ (map.barStarts.size(), lengths.size());
    int32_t tick = 0;
    // Each start must be the sum of the lengths before it. The index one past the last bar gives
    // the end of the plan, here 28400.
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        EXPECT_EQ (map.barStarts[i], tick) << i;
        tick += lengths[i];
    }
    EXPECT_EQ (barStartTick (map, (int32_t) lengths.size()), tick);
}

TEST (BarMap, PieceMetreIsNormalisedWhereItEnters)
{
    FormPlan plan;
    plan.sections = { metreSection (2, 0, 0), metreSection (1, 0, 8) };
    // 3/16 as the piece's metre counts as 3/4; a section's own x/8 stays.
    EXPECT_EQ (buildBarMap (plan, 480, 3, 16).barLengths, (std::vector<int32_t>{ 1440, 1440, 720 }));
    EXPECT_EQ (buildBarMap (plan, 480, 6, 8).barLengths, (std::vector<int32_t>{ 1440, 1440, 1440 }));
    // A ppq of 0 counts as 480 and 0/0 as 4/4, so the last section's x/8 becomes 4/8: 4 * 1920 / 8
    // = 960.
    EXPECT_EQ (buildBarMap (plan, 0, 0, 0).barLengths, (std::vector<int32_t>{ 1920, 1920, 960 }));
    EXPECT_EQ (buildBarMap (plan, 96, 2, 2).barLengths, (std::vector<int32_t>{ 384, 384, 96 }));
}

TEST (BarMap, TimelineCountsTheSameBars)
{
    for (const auto& [num, den] : std::vector<std::pair<int, int>>{ { 4, 4 }, { 6, 8 }, { 3, 16 }, { 5, 2 }, { 0, 7 } })
    {
        const auto plan = mixedMetrePlan();
        const auto map = buildBarMap (plan, 480, num, den);
        const auto timeline = buildSectionTimeline (plan, 100, num, den, 480, 0, false);
        // Runs on across sections, because the map is one flat list while the timeline counts bars
        // within each section. The check after the loops catches a timeline with fewer bars than
        // the map.
        size_t bar = 0;
        for (const auto& t : timeline.sectionTimes)
            for (int b = 0; b < t.bars; ++b, ++bar)
            {
                ASSERT_LT (bar, map.barStarts.size());
                EXPECT_EQ (map.barLengths[bar], t.barTicks) << num << "/" << den << " bar " << bar;
                EXPECT_EQ (map.barStarts[bar], t.startTick + b * t.barTicks);
            }
        EXPECT_EQ (bar, map.barStarts.size());
        EXPECT_EQ (timeline.totalBars, (int32_t) map.barStarts.size());
    }
}

TEST (BarMap, Queries)
{
    FormPlan plan;
    plan.sections = { metreSection (2, 0, 0), metreSection (1, 3, 4) }; // 0, 1920, 3840; end 5280
    const auto map = buildBarMap (plan, 480, 4, 4);

    // Ticks outside the plan go to the nearest bar: -50 to the first, 5280 and later to the last.
    // A bar owns its start tick but not its end, so 1919 is still bar 0.
    const std::pair<int32_t, int32_t> atTick[] = { { -50, 0 },  { 0, 0 },    { 1, 0 },    { 1919, 0 },   { 1920, 1 },
                                                   { 3839, 1 }, { 3840, 2 }, { 5280, 2 }, { 1 << 30, 2 } };
    for (const auto& [tick, bar] : atTick)
        EXPECT_EQ (barIndexAtTick (map, tick), bar) << tick;

    EXPECT_EQ (barStartTick (map, -1), 0);
    EXPECT_EQ (barStartTick (map, 2), 3840);
    EXPECT_EQ (barStartTick (map, 3), 5280);
    EXPECT_EQ (barStartTick (map, 40), 5280);
    EXPECT_EQ (barLengthAt (map, -1), 1920);
    EXPECT_EQ (barLengthAt (map, 2), 1440);
    EXPECT_EQ (barLengthAt (map, 9), 1440);

    // With no bars the queries still answer: index 0, start 0 and a length of 1920, which is 4/4
    // at 480.
    const BarMap empty;
    EXPECT_EQ (barIndexAtTick (empty, 500), 0);
    EXPECT_EQ (barStartTick (empty, 3), 0);
    EXPECT_EQ (barLengthAt (empty, 0), 1920);
    EXPECT_TRUE (buildBarMap (FormPlan{}, 480, 4, 4).barStarts.empty());
}

TEST (BarMap, AbsurdPlansSaturateInsteadOfWrapping)
{
    FormPlan plan;
    for (int i = 0; i < 40; ++i)
        plan.sections.push_back (metreSection (maxSectionBars, 32, 1));
    const auto map = buildBarMap (plan, 960, 4, 4);
    ASSERT_FALSE (map.barStarts.empty());
    // At 960 ticks per quarter a 32/1 bar is 122880 ticks, so int32_t has room for 17476 of them.
    // Equal neighbours pass this check, as starts held at a limit may repeat; a wrapped start
    // would be smaller than the one before.
    EXPECT_TRUE (std::is_sorted (map.barStarts.begin(), map.barStarts.end()));
    EXPECT_GE (barStartTick (map, (int32_t) map.barStarts.size()), map.barStarts.back());
}
