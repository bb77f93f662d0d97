/*
 * Checks the performance layer at two depths: first the context built from a plan and a tempo,
 * with the random draws behind it, then whole renderings of note parts. Most expected numbers
 * assume 480 ticks a quarter in 4/4, so a bar is 1920 ticks. Phrase arcs are set in a second step
 * once the context is built; contextFor does both in one call. The last test hashes a complete
 * rendering and so catches changes that the range checks let through.
 */
#include "orchestration/performance/PerformanceFixtures.h"
#include "orchestration/performance/PerformanceRandom.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cantabel::test;

TEST (PerformanceContext, SectionsCutIntoPhrasesOfFourBars)
{
    // A remainder of two or three bars becomes a phrase of its own, while a single leftover bar
    // joins the phrase before it: 9 bars give 4 + 5, not 4 + 4 + 1. One bar alone has nothing to
    // join and stays a phrase of 1.
    struct Case
    {
        int bars;
        std::vector<int32_t> phrases;
    };
    const Case cases[] = {
        { 1, { 1 } },    { 3, { 3 } },        { 4, { 4 } },           { 5, { 5 } },
        { 6, { 4, 2 } }, { 8, { 4, 4 } },     { 9, { 4, 5 } },        { 10, { 4, 4, 2 } },
        { 0, {} },       { 13, { 4, 4, 5 } }, { 15, { 4, 4, 4, 3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (phraseBarLengths (c.bars), c.phrases) << c.bars;
}

TEST (PerformanceContext, PhraseArcsPeakAtTheGuidesHighestNoteOrAtSixtyPercent)
{
    const auto plan = steadyPlan ({ { 6, 1 }, { 5, 1 } });
    auto c = buildPerformanceContext (0, plan, 480, 4, 120, 4);

    setPhraseArcs (c, nullptr);
    ASSERT_EQ (c.arcs.size(), 3u); // 4 + 2, then 5
    EXPECT_EQ (c.arcs[0], (PhraseArc{ 0, 7680, 4608 }));
    EXPECT_EQ (c.arcs[1], (PhraseArc{ 7680, 11520, 7680 + 2304 }));
    EXPECT_EQ (c.arcs[2], (PhraseArc{ 11520, 21120, 11520 + 5760 }));

    // The first of two highest notes; one peaking too late is held 1/7 before the end.
    const NoteList guide{ noteOf (70, 960, 480),  noteOf (72, 1920, 960),  noteOf (72, 2880, 480),
                          noteOf (60, 7680, 480), noteOf (65, 21000, 960), noteOf (90, 21120, 480) };
    setPhraseArcs (c, &guide);
    // The peak is the middle of the note, not its start: 1920 + 960 / 2 = 2400.
    EXPECT_EQ (c.arcs[0].peak, 1920 + 480);
    EXPECT_EQ (c.arcs[1].peak, 7680 + 768); // 7920 lies before L / 5
    // The 65 is centred on 21480, past the arc's end at 21120, so the upper limit applies. The 90
    // starts exactly on that end and so lies outside the arc, although it is higher.
    EXPECT_EQ (c.arcs[2].peak, 21120 - 9600 / 7);

    EXPECT_DOUBLE_EQ (c.phraseArcAt (0), 0.0);
    EXPECT_NEAR (c.phraseArcAt (2400), 1.0, 1e-12);
    EXPECT_NEAR (c.phraseArcAt (1200), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ (c.phraseArcAt (21120), 0.0); // past the last arc
    EXPECT_DOUBLE_EQ (c.phraseArcAt (-5), 0.0);
}

TEST (PerformanceContext, ArrivalsAtRisingSectionsAndTheIntensityPeak)
{
    auto plan = steadyPlan ({ { 4, 0 }, { 4, 1 }, { 4, 1 }, { 4, 2 } });
    auto c = buildPerformanceContext (1, plan, 480, 4, 100, 4);
    ASSERT_GE (c.arrivals.size(), 2u);
    // A boundary counts where the level rises: 0 to 1 at 7680 and 1 to 2 at 23040. The step from 1
    // to 1 at 15360 adds nothing.
    EXPECT_EQ (c.arrivals[0], 7680);
    EXPECT_EQ (c.arrivals[1], 3 * 7680);
    const auto peak = std::max_element (c.intensity.begin(), c.intensity.end()) - c.intensity.begin();
    ASSERT_EQ (c.arrivals.size(), peak > 0 ? 3u : 2u);

    // Falling levels and a climax on the first bar: nothing to drive towards.
    plan = steadyPlan ({ { 1, 2 }, { 1, 1 }, { 1, 0 } });
    plan.climaxPosition = 0.06;
    c = buildPerformanceContext (1, plan, 480, 4, 100, 4);
    ASSERT_FALSE (c.intensity.empty());
    ASSERT_EQ (std::max_element (c.intensity.begin(), c.intensity.end()), c.intensity.begin());
    EXPECT_TRUE (c.arrivals.empty());
}

TEST (PerformanceContext, TicksSecondsAndSectionQueries)
{
    auto plan = steadyPlan ({ { 2, 1 }, { 2, 0 } }, 0);
    plan.sections[0].dynamics = 1;
    const auto c = contextFor (plan, 120);
    // At 120 a quarter lasts 500 ms, so a millisecond is 0.96 ticks: 105 ms are 100.8 ticks and
    // round to 101.
    EXPECT_EQ (c.msToTicks (0, 0), 0);
    EXPECT_EQ (c.msToTicks (12, 0), 12); // 11.52 rounds up
    EXPECT_EQ (c.msToTicks (-12, 0), -12);
    EXPECT_EQ (c.msToTicks (1, 0), 1); // never less than a tick
    EXPECT_EQ (c.msToTicks (105, 0), 101);
    EXPECT_DOUBLE_EQ (c.noteSeconds (0, 480), 0.5);
    EXPECT_EQ (c.sectionDynamicsAt (100), 1);
    EXPECT_EQ (c.sectionDynamicsAt (3840), 0);
    EXPECT_EQ (c.sectionDynamicsAt (1 << 30), 0);
    EXPECT_DOUBLE_EQ (c.dynamicLevelAt (100), 0.0);
    EXPECT_EQ (c.sectionLevelAt (0), 1);
    EXPECT_EQ (c.sectionLevelAt (4000), 0);
    // The limit is strict: 239 ticks before the boundary is near, 240, half a quarter, is not.
    EXPECT_TRUE (c.nearSectionEnd (3840 - 239));
    EXPECT_FALSE (c.nearSectionEnd (3840 - 240));
    EXPECT_TRUE (c.atPhraseOrSectionEnd (7680 + 120));
    EXPECT_FALSE (c.atPhraseOrSectionEnd (1920));

    // Grid ticks, worked out once, and ticks between them answer alike,
    // through section tempos and the closing ritardando.
    auto moving = planOf ({ { 2, 1 }, { 3, 2 } });
    moving.sections[1].dynamics = 5;
    const auto m = contextFor (moving, 100);
    ASSERT_FALSE (m.timeline.ritardandoPoints.empty());
    for (int tick = -240; tick < 11000; tick += 60)
    {
        // The phrase arc shifts the form's intensity by -0.06 where it is 0 and by +0.10 at its
        // peak, and the clamp keeps the sum within 0 to 1.
        EXPECT_DOUBLE_EQ (m.intensityAt (tick),
                          std::clamp (m.formIntensityAt (tick) - 0.06 + 0.16 * m.phraseArcAt (tick), 0.0, 1.0));
        EXPECT_EQ (m.tempoAt (tick), tempoAtTick (m.timeline, tick)) << tick;
        EXPECT_EQ (m.sectionDynamicsAt (tick), tick < 3840 ? 0 : 5) << tick;
    }
}

TEST (PerformanceContext, RandomDrawsFromRawOutputs)
{
    // Both generators share a seed, so b replays the raw outputs that a consumes and shows how
    // many draws a helper takes. The standard fixes mt19937's output but not that of its
    // distributions, so formulas on raw values do not depend on the library's choice.
    std::mt19937 a (7u), b (7u);
    for (int i = 0; i < 200; ++i)
    {
        const auto raw = b();
        EXPECT_EQ (uniformInt (a, 3), (int) (raw % 7u) - 3);
    }
    EXPECT_EQ (uniformInt (a, 0), 0);
    EXPECT_EQ (uniformInt (a, -4), 0);
    EXPECT_EQ (a(), b()); // no draw for n <= 0

    // Two draws, in this order. The added 1 keeps the logarithm finite: a raw 0 becomes 1 /
    // 4294967297 instead of 0, and the largest output stays just below 1.
    const auto u1 = (double) b();
    const auto u2 = (double) b();
    EXPECT_DOUBLE_EQ (gaussian (a, 2.0), 2.0 * std::sqrt (-2.0 * std::log ((u1 + 1.0) / 4294967297.0)) *
                                             std::cos (2.0 * M_PI * u2 / 4294967296.0));
    const auto raw = (double) b();
    EXPECT_DOUBLE_EQ (uniformSigned (a), raw / 4294967295.0 * 2.0 - 1.0);

    std::mt19937 g (partTimingSeed (3));
    for (int i = 0; i < 2000; ++i)
    {
        const auto v = truncatedGaussian (g, 6.0, 15.0);
        EXPECT_LE (std::abs (v), 15);
    }
    // With a limit far below sigma every retry misses: the last draw is clamped.
    EXPECT_EQ (std::abs (truncatedGaussian (g, 100.0, 0.4)), 0);
}

TEST (PerformanceRendering, BadInputRendersAsTheDefaults)
{
    const auto plan = steadyPlan ({ { 4, 1 }, { 4, 2 } });
    NoteList notes;
    for (int i = 0; i < 24; ++i)
    {
        notes.push_back (notePlayed (60 + i % 7, i * 480, 480, 80, 12));
        notes.push_back (notePlayed (72 + i % 5, i * 480, 240, 90, 1));
    }
    const auto reference = render (partsWith (notes), plan, 112);
    EXPECT_EQ (render (partsWith (notes), plan, 0).controllers, reference.controllers);
    EXPECT_EQ (render (partsWith (notes), plan, -3).parts, reference.parts);
    EXPECT_EQ (render (partsWith (notes), plan, 112, 0, {}, 0).controllers, reference.controllers);
    EXPECT_EQ (render (partsWith (notes), plan, 112, 0, {}, 0).parts, reference.parts);

    // The bar map counts a numerator of 0 as 4; so does the rest of the rendering.
    std::vector<NoteList> parts = partsWith (notes);
    // Called directly because render fixes the numerator at 4. The parts are rendered in place,
    // hence the named copy.
    const auto controllers = renderPerformance (parts, 0, plan, 480, 0, 112, 4, {});
    EXPECT_EQ (controllers, reference.controllers);
}

TEST (PerformanceRendering, FewerThanSixteenPartsComeBackAsSixteen)
{
    std::vector<NoteList> parts (3);
    parts[1] = { notePlayed (72, 0, 480, 80, 1), notePlayed (74, 480, 480, 80, 1) };
    const auto controllers = renderPerformance (parts, 0, steadyPlan ({ { 2, 1 } }), 480, 4, 120, 4, {});
    ASSERT_EQ (parts.size(), 16u);
    ASSERT_EQ (controllers.size(), 16u);
    for (size_t p = 0; p < 16; ++p)
        if (p != 1)
        {
            EXPECT_TRUE (parts[p].empty()) << p;
            EXPECT_TRUE (controllers[p].empty()) << p;
        }
    EXPECT_FALSE (controllers[1].empty());
}

namespace
{
// FNV-1a over the eight bytes of v, lowest first, taken by shifts so that the host's byte order
// does not matter. The xor must come before the multiplication, or the pinned value changes.
uint64_t fnv (uint64_t h, int64_t v)
{
    for (int i = 0; i < 8; ++i)
    {
        h ^= (uint64_t) ((v >> (8 * i)) & 0xFF);
        h *= 0x100000001B3ULL;
    }
    return h;
}

std::vector<NoteList> pinnedFixture()
{
    NoteList notes;
    for (int i = 0; i < 32; ++i)
    {
        notes.push_back (notePlayed (60 + (i * 5) % 12, i * 480, 420 + (i % 3) * 240, 70 + i % 40, 16));
        // The integer division puts the notes in pairs on one start: i = 2 and i = 3 both begin at
        // 960, with pitches 50 and 57.
        notes.push_back (notePlayed (48 + (i * 7) % 12, (i / 2) * 960, 960, 80, 12));
        if (i % 4 == 0)
            for (int pitch : { 67, 71, 74 })
                notes.push_back (notePlayed (pitch, i * 480, 1400, 90, 5));
        notes.push_back (notePlayed (36 + i % 3, i * 480 + 240, 120, 100, 24));
        notes.push_back (notePlayed (40 + i % 5, i * 480, 300, 85, 9));
        // Spaced 960 apart, this line runs to tick 30660, past the 19200 ticks of the ten-bar plan
        // it is rendered with.
        notes.push_back (notePlayed (33, i * 960, 900, 100, 7));
    }
    return partsWith (notes);
}
} // namespace

TEST (PerformanceRendering, SameInputSameOutputAndAPinnedDrawOrder)
{
    const auto plan = steadyPlan ({ { 4, 0 }, { 6, 2 } });
    const auto a = render (pinnedFixture(), plan, 104, 8);
    const auto b = render (pinnedFixture(), plan, 104, 8);
    EXPECT_EQ (a.parts, b.parts);
    EXPECT_EQ (a.controllers, b.controllers);

    // Any change to a seed, a draw's place or a formula moves this value.
    uint64_t h = 0xCBF29CE484222325ULL;
    for (const auto& part : a.parts)
        for (const auto& n : part)
            for (int64_t v : { n.pitch, n.start, n.length, n.velocity, n.part, (int) n.articulation })
                h = fnv (h, v);
    for (const auto& list : a.controllers)
        for (const auto& e : list)
            for (int64_t v : { e.tick, e.controller, e.value, e.part })
                h = fnv (h, v);
    // The two renderings were compared first, so a mismatch here alone means that the output
    // changed alike in both, not that it varies between runs. An intended change to the rendering
    // needs a new number here.
    EXPECT_EQ (h, 7115405222701005925ULL);
}
