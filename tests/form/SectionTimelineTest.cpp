/*
 * Checks how a form plan becomes a timeline in ticks and seconds. buildSectionTimeline gives each
 * section its start, bar length, key and tempo and, depending on the ending, adds points that slow
 * the last bars. tickToSeconds, tempoAtTick and the related functions then read the finished
 * timeline. Expected values are worked out by hand, with 480 ticks to a quarter in the timing
 * tests.
 */
#include "form/SectionTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Zeros for metre and tempo leave the choice to the builder: the section then takes the metre
// passed to buildSectionTimeline and the automatic tempo.
Section timedSection (int bars, int num = 0, int den = 0, int tempo = 0, int keyOffset = 0)
{
    auto s = makeSection ("s", bars, 1, keyOffset);
    s.meterNum = num;
    s.meterDen = den;
    s.tempo = tempo;
    return s;
}

// Ending kind 0, the default here, slows the end of a long enough plan, so a test of steady timing
// has to pass another kind.
FormPlan planOf (std::vector<Section> sections, int endingKind = 0, bool fixedTempo = false)
{
    FormPlan plan;
    plan.sections = std::move (sections);
    plan.endingKind = endingKind;
    plan.fixedTempo = fixedTempo;
    return plan;
}

std::vector<int32_t> tempos (const SectionTimeline& t)
{
    std::vector<int32_t> out;
    for (const auto& s : t.sectionTimes)
        out.push_back (s.tempo);
    return out;
}
} // namespace

TEST (SectionTimeline, EmptyPlanKeepsItsPpq)
{
    const auto t = buildSectionTimeline (FormPlan{}, 120, 4, 4, 960, 0, false);
    EXPECT_EQ (t.ppq, 960);
    EXPECT_TRUE (t.sectionTimes.empty());
    EXPECT_TRUE (t.ritardandoPoints.empty());
    EXPECT_EQ (t.totalBars, 0);
    EXPECT_EQ (t.totalBeats, 0);
    EXPECT_EQ (t.totalSeconds, 0.0);
    EXPECT_EQ (tickToSeconds (t, 5000.0), 0.0);
    // With no section to read from, the tempo is 100 and not the 120 passed in.
    EXPECT_EQ (tempoAtTick (t, 0), 100);
    // A ppq of 0 is replaced by 480.
    EXPECT_EQ (buildSectionTimeline (FormPlan{}, 120, 4, 4, 0, 0, false).ppq, 480);
}

TEST (SectionTimeline, EightBarsOfFourFourAt120LastSixteenSeconds)
{
    // Ending kind 1 has no ritardando, so 32 beats at 120 last exactly 16 seconds.
    const auto t = buildSectionTimeline (planOf ({ timedSection (8) }, 1), 120, 4, 4, 480, 0, false);
    EXPECT_DOUBLE_EQ (t.totalSeconds, 16.0);
    EXPECT_EQ (t.totalBars, 8);
    EXPECT_EQ (t.totalBeats, 32);
    EXPECT_DOUBLE_EQ (tickToSeconds (t, 960.0), 1.0);
    EXPECT_DOUBLE_EQ (tickToSeconds (t, 1920.0), 2.0);
    EXPECT_DOUBLE_EQ (tickToSeconds (t, 8 * 1920.0 + 480.0), 16.5); // past the end at the last tempo
    // 120 beats a minute are 2 a second, times 480 ticks: 960.
    EXPECT_DOUBLE_EQ (ticksPerSecondAt (t, 100.0), 960.0);
}

TEST (SectionTimeline, AutomaticTempoCurve)
{
    struct Case
    {
        int base;
        int sections;
        std::vector<int32_t> expected;
    };
    // The curve scales the base by the section's place. With three sections the rows fit the
    // factors 1, 1.05 and 1.01: 120 gives 126 and 121, while 230 gives 241.5, held to 240, and
    // then 232.
    const Case cases[] = {
        { 100, 1, { 100 } },
        { 100, 2, { 100, 100 } },
        { 100, 5, { 100, 103, 106, 109, 105 } },
        { 100, 8, { 100, 102, 103, 105, 107, 109, 110, 106 } },
        { 120, 3, { 120, 126, 121 } },
        { 0, 2, { 100, 100 } },        // no tempo means 100
        { 230, 3, { 230, 240, 232 } }, // held to 240
        { 30, 2, { 40, 40 } },
    };
    for (const auto& c : cases)
    {
        const auto t = buildSectionTimeline (planOf (std::vector<Section> ((size_t) c.sections, timedSection (4))),
                                             c.base, 4, 4, 480, 0, false);
        EXPECT_EQ (tempos (t), c.expected) << c.base << " x" << c.sections;
    }

    // Explicit tempos are held to 40..240 and still count in the curve.
    const auto own = buildSectionTimeline (planOf ({ timedSection (4), timedSection (4, 0, 0, 300),
                                                     timedSection (4, 0, 0, 20), timedSection (4), timedSection (4) }),
                                           100, 4, 4, 480, 0, false);
    // 300 and 20 are held to 240 and 40. The last two, 109 and 105, equal those of the plain
    // five-section row above.
    EXPECT_EQ (tempos (own), (std::vector<int32_t>{ 100, 240, 40, 109, 105 }));

    // fixedTempo switches the curve off, so all five sections keep the base.
    const auto fixed =
        buildSectionTimeline (planOf (std::vector<Section> (5, timedSection (4)), 0, true), 100, 4, 4, 480, 0, false);
    EXPECT_EQ (tempos (fixed), (std::vector<int32_t> (5, 100)));
}

TEST (SectionTimeline, MetreKeyAndBeatsPerSection)
{
    const auto plan = planOf ({ timedSection (2, 7, 8, 0, -1), timedSection (2, 3, 16, 0, 14), timedSection (2, 5, 8),
                                timedSection (2, 6, 8), timedSection (1, 40, 4), timedSection (3, 5, 3) });
    // The key is 11 plus the section's offset, modulo 12: -1 gives 10, and 14 gives 25 mod 12 = 1.
    const auto t = buildSectionTimeline (plan, 100, 4, 4, 480, 11, true);
    struct Expect
    {
        int barTicks, beats, num, den, key;
    };
    // A bar lasts num * 1920 / den ticks, and beatsPerBar is the number of whole quarters in it,
    // at least 1: 7/8 gives 1680 ticks and 3 beats, 3/16 gives 360 ticks and 1 beat. A numerator
    // of 40 is held to 32, while 5/3 is used as it stands: 9600 / 3 = 3200 ticks and 6 beats.
    const Expect expected[] = { { 1680, 3, 7, 8, 10 }, { 360, 1, 3, 16, 1 },     { 1200, 2, 5, 8, 11 },
                                { 1440, 3, 6, 8, 11 }, { 15360, 32, 32, 4, 11 }, { 3200, 6, 5, 3, 11 } };
    ASSERT_EQ (t.sectionTimes.size(), 6u);
    int32_t start = 0;
    int32_t beats = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& s = t.sectionTimes[i];
        EXPECT_EQ (s.startTick, start) << i;
        EXPECT_EQ (s.barTicks, expected[i].barTicks) << i;
        EXPECT_EQ (s.beatsPerBar, expected[i].beats) << i;
        EXPECT_EQ (s.meterNum, expected[i].num) << i;
        EXPECT_EQ (s.meterDen, expected[i].den) << i;
        EXPECT_EQ (s.keyPitchClass, expected[i].key) << i;
        EXPECT_EQ (s.minor, 1);
        // Sections lie end to end, so each start is the summed length of the sections before it.
        start += s.bars * s.barTicks;
        beats += s.bars * s.beatsPerBar;
    }
    EXPECT_EQ (t.totalBeats, beats);

    // From key 0, an offset of -1 has to wrap round to 11 and not stay negative.
    const auto keys = buildSectionTimeline (planOf ({ timedSection (4, 0, 0, 0, -1), timedSection (4, 0, 0, 0, 14) }),
                                            100, 4, 4, 480, 0, false);
    EXPECT_EQ (keys.sectionTimes[0].keyPitchClass, 11);
    EXPECT_EQ (keys.sectionTimes[1].keyPitchClass, 2);
    EXPECT_EQ (keys.sectionTimes[0].minor, 0);
}

TEST (SectionTimeline, FinalRitardando)
{
    struct Case
    {
        const char* what;
        std::vector<Section> sections;
        int endingKind;
        bool literal;
        size_t points;
        int32_t firstTick;
        double firstMultiplier;
        double lastMultiplier;
    };
    // The multiplier falls in equal steps, one per whole beat, to 0.7 for kind 0 and 0.9 for kind
    // 3. Over two 4/4 bars the first of 8 points is 1 - 0.3 / 8 = 0.9625; a 7/8 bar has 3 points,
    // the first at 1 - 0.1 / 3. A last section of one bar slows over that bar alone, and a plan of
    // three bars gets no points.
    const Case cases[] = {
        { "kind 0 over two bars", { timedSection (4), timedSection (4) }, 0, false, 8, 6 * 1920, 0.9625, 0.7 },
        { "kind 3 over one bar", { timedSection (4), timedSection (4) }, 3, false, 4, 7 * 1920, 0.975, 0.9 },
        { "last section of one bar", { timedSection (4), timedSection (1) }, 0, false, 4, 4 * 1920, 0.925, 0.7 },
        { "a 7/8 last bar", { timedSection (3), timedSection (1, 7, 8) }, 3, false, 3, 3 * 1920, 1 - 0.1 / 3, 0.9 },
        { "a bar shorter than a beat", { timedSection (3), timedSection (1, 3, 16) }, 0, false, 1, 3 * 1920, 0.7, 0.7 },
        { "three bars", { timedSection (3) }, 0, false, 0, 0, 0, 0 },
        { "literal plan", { timedSection (8) }, 0, true, 0, 0, 0, 0 },
        { "ending kind 1", { timedSection (8) }, 1, false, 0, 0, 0, 0 },
        { "ending kind 2", { timedSection (8) }, 2, false, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plan = planOf (c.sections, c.endingKind);
        plan.literal = c.literal;
        const auto t = buildSectionTimeline (plan, 100, 4, 4, 480, 0, false);
        ASSERT_EQ (t.ritardandoPoints.size(), c.points);
        // front() and back() below need at least one point.
        if (c.points == 0)
            continue;
        EXPECT_EQ (t.ritardandoPoints.front().tick, c.firstTick);
        EXPECT_NEAR (t.ritardandoPoints.front().multiplier, c.firstMultiplier, 1e-12);
        EXPECT_NEAR (t.ritardandoPoints.back().multiplier, c.lastMultiplier, 1e-12);
        for (size_t j = 1; j < t.ritardandoPoints.size(); ++j)
        {
            EXPECT_EQ (t.ritardandoPoints[j].tick - t.ritardandoPoints[j - 1].tick, 480);
            EXPECT_LT (t.ritardandoPoints[j].multiplier, t.ritardandoPoints[j - 1].multiplier);
        }
    }
}

TEST (SectionTimeline, TempoAtTheEndFollowsTheRitardando)
{
    const auto t = buildSectionTimeline (planOf ({ timedSection (8) }), 100, 4, 4, 480, 0, false);
    ASSERT_EQ (t.ritardandoPoints.size(), 8u);
    const auto first = t.ritardandoPoints.front().tick;
    const auto last = t.ritardandoPoints.back().tick;
    EXPECT_EQ (tempoAtTick (t, first - 1), 100);
    EXPECT_EQ (tempoAtTick (t, first), 96); // 96.25
    EXPECT_EQ (tempoAtTick (t, last), 70);
    EXPECT_EQ (tempoAtTick (t, 8 * 1920 + 5000), 70);
    // The tempo changes in steps: half a tick before the first point it is still 100, half a tick
    // after it is already 96.25, with no sliding between.
    EXPECT_NEAR (effectiveTempoAt (t, first + 0.5), 96.25, 1e-9);
    EXPECT_NEAR (effectiveTempoAt (t, first - 0.5), 100.0, 1e-12);
    // 70 / 60 * 480 ticks a second, which is 70 * 8 = 560.
    EXPECT_NEAR (ticksPerSecondAt (t, last), 70.0 * 8.0, 1e-9);
    EXPECT_EQ (tempoAtTick (t, -10), 100);
}

TEST (SectionTimeline, SecondsAgreeWithAnIndependentSum)
{
    // 4 bars 4/4 at the base 100; 3 bars 7/8 on the automatic curve (105);
    // 2 bars 3/4 at its own 150 with a two-bar ritardando of six beats.
    const auto plan = planOf ({ timedSection (4), timedSection (3, 7, 8), timedSection (2, 3, 4, 150) });
    const auto t = buildSectionTimeline (plan, 100, 4, 4, 480, 0, false);
    ASSERT_EQ (tempos (t), (std::vector<int32_t>{ 100, 105, 150 }));

    // Each term is beats * 60 / tempo: 16 beats at 100 last 9.6 s, and 3 bars of 3.5 beats at 105
    // last 6 s.
    const double first = 16 * 60.0 / 100.0;
    const double second = 10.5 * 60.0 / 105.0;
    double third = 0.0;
    // A fall of 0.3 spread over six beats takes 0.05 off the multiplier per beat, from 0.95 on the
    // first to 0.70 on the last.
    for (int beat = 0; beat < 6; ++beat)
        third += 60.0 / (150.0 * (1.0 - 0.05 * (beat + 1)));

    EXPECT_NEAR (t.totalSeconds, first + second + third, 1e-9);
    EXPECT_NEAR (tickToSeconds (t, 7680.0), first, 1e-9);
    EXPECT_NEAR (tickToSeconds (t, 7680.0 + 840.0), first + 1.75 * 60.0 / 105.0, 1e-9);
    EXPECT_NEAR (tickToSeconds (t, 12720.0), first + second, 1e-9);
    // The third section starts at 7680 + 3 * 1680 = 12720. 720 ticks into it, one beat has passed
    // at 0.95 and half a beat at 0.9.
    EXPECT_NEAR (tickToSeconds (t, 12720.0 + 720.0), first + second + 60.0 / (150 * 0.95) + 0.5 * 60.0 / (150 * 0.9),
                 1e-9);
    EXPECT_NEAR (tickToSeconds (t, 15600.0 + 960.0), t.totalSeconds + 2 * 60.0 / (150 * 0.7), 1e-9);
    EXPECT_EQ (tickToSeconds (t, 0.0), 0.0);
    EXPECT_EQ (tickToSeconds (t, -100.0), 0.0);

    // Summing tick by tick at the tempo in force gives the same length.
    double bySteps = 0.0;
    // Single ticks are fine enough because the tempo changes here fall on whole ticks; the wider
    // tolerance allows for rounding over 15600 additions.
    for (int tick = 0; tick < 15600; ++tick)
        bySteps += 60.0 / (480.0 * effectiveTempoAt (t, tick));
    EXPECT_NEAR (bySteps, t.totalSeconds, 1e-6);
}

TEST (SectionTimeline, HandBuiltTimelineWithHalfSpeed)
{
    SectionTimeline t;
    SectionTime s;
    s.bars = 1;
    s.barTicks = 1920;
    s.tempo = 120;
    t.sectionTimes = { s };
    t.ritardandoPoints = { { 960, 0.5 } };
    // Two beats at 120 take 1 s and two at half speed take 2 s. The beat past the end stays at
    // half speed and adds 1 s.
    EXPECT_DOUBLE_EQ (tickToSeconds (t, 1920.0), 3.0);
    EXPECT_DOUBLE_EQ (tickToSeconds (t, 2400.0), 4.0);

    t.ppq = 0; // a damaged timeline never divides by zero
    EXPECT_TRUE (std::isfinite (tickToSeconds (t, 1920.0)));
    EXPECT_TRUE (std::isfinite (ticksPerSecondAt (t, 0.0)));
}

TEST (SectionTimeline, SpanCount)
{
    // A local type unrelated to Section, since only the number of elements counts.
    struct Span
    {
        int first = 0;
    };
    EXPECT_EQ (sectionSpanCount (std::vector<Span> (3)), 3);
    EXPECT_EQ (sectionSpanCount (std::vector<Span>{}), 0);
}
