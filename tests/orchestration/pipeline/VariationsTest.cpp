/*
 * Drives one processor per test through sets of variations: making them, choosing among them,
 * toggling A/B, undoing and refusing. Time comes from the now member, which fixes the seeds, and
 * generationHook steers each run: -1 lets the real generation go on, 1 accepts what the hook wrote
 * as the piece, and 0 declines. The scenario test chains its steps on one shared state, while the
 * others set up a single situation and compare the processor's public fields with copies or fixed
 * values.
 */
#include "orchestration/pipeline/Variations.h"
#include "TestSupport.h"
#include "export/ExportFolder.h"
#include "orchestration/OrchestrationFixtures.h"
#include "orchestration/score/OrchestrationScore.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using cantabel::test::scaleMelody;
using Outcome = CantabelProcessor::GenerationOutcome;

namespace
{
constexpr int64_t clockAt = 900001;

class Variations : public cantabel::test::MessageLoopTest
{
protected:
    void SetUp() override
    {
        // Reads now at each call, so a test that advances it gets new seeds.
        p.generationClock = [this] { return now; };
        p.melody = scaleMelody (8);
    }

    int occurrences (const std::string& text, const std::string& piece) const
    {
        int found = 0;
        for (auto at = text.find (piece); at != std::string::npos; at = text.find (piece, at + 1))
            ++found;
        return found;
    }

    // A run that a hook stands in for: one note and the given total.
    void fakeRuns (std::vector<double> totals)
    {
        // The totals and the run counter live inside the hook, so the count carries over from run
        // to run. The pitch uses the counter before the total advances it: the second run gets
        // note 61 and totals[1], and the list starts over after its last entry.
        p.generationHook = [this, totals, run = (size_t) 0] (int) mutable
        {
            p.parts.assign ((size_t) partCount, {});
            p.parts[0] = { cantabel::test::noteOf (60 + (int) run, 0, 480, 0) };
            p.partControllers.assign ((size_t) partCount, {});
            p.score = OrchestrationScore{};
            p.score.total = totals[run++ % totals.size()];
            p.report = "corrida";
            return 1;
        };
    }

    int64_t now = clockAt;
    CantabelProcessor p;
};
} // namespace

// The steps are not independent: each starts from the state the one before left, including the
// active index, the A/B side and the installed hook. Reordering them breaks the later checks.
TEST_F (Variations, Scenario)
{
    std::vector<int> seeds;
    const auto recordSeeds = [&]
    {
        seeds.clear();
        p.generationHook = [&] (int s)
        {
            seeds.push_back (s);
            return -1;
        };
    };
    std::vector<NoteList> lastGenerated, beforeToggle;
    std::vector<UndoSnapshot>::size_type history = 0;

    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const std::vector<Step> steps = {
        { "1 asks for 2, seeded from the clock",
          [&]
          {
              recordSeeds();
              ASSERT_TRUE (p.generateVariations (1));
          },
          [&]
          {
              EXPECT_EQ (p.variations.size(), 2);
              // Seeds 900001 and 907920: the second run adds 7919 to the clock value.
              EXPECT_EQ (seeds, (std::vector<int>{ (int) clockAt, (int) clockAt + 7919 }));
              EXPECT_FALSE (p.abAvailable); // nothing held a note before
              EXPECT_EQ (p.lastUndoDescription(), "variaciones");
          } },
        { "10 asks for 6, ranked by their real totals",
          [&]
          {
              recordSeeds();
              // Moves the base seed to 900002, so no seed of the earlier set comes back.
              now = clockAt + 1;
              ASSERT_TRUE (p.generateVariations (10));
          },
          [&]
          {
              ASSERT_EQ (p.variations.size(), 6);
              ASSERT_EQ (seeds.size(), 6u);
              EXPECT_EQ (seeds[1], seeds[0] + 7919);
              EXPECT_EQ (seeds[2], seeds[0] + 15838);
              // A strict comparison keeps the lowest index on a tie, the same rule the processor
              // follows.
              int best = 0;
              for (int i = 0; i < 6; ++i)
              {
                  const auto& v = p.variations;
                  const auto k = (size_t) i;
                  EXPECT_EQ (v.snapshots[k].formPlan.seed, seeds[k]);
                  // Scores the stored parts afresh with their own plan, which catches a total
                  // filed under the wrong variation.
                  const auto again = scoreOrchestration (v.parts[k], p.style, v.snapshots[k].formPlan, p.melody.ppq,
                                                         p.melody.timeNum, p.melody.timeDen);
                  EXPECT_DOUBLE_EQ (p.variationScore (i), again.total) << i;
                  EXPECT_GT (p.variationScore (i), 0.0);
                  if (p.variationScore (i) > p.variationScore (best))
                      best = i;
              }
              EXPECT_EQ (p.variations.active, best);
              EXPECT_EQ (p.activeVariation, best);
              EXPECT_TRUE (p.abAvailable);
          } },
        { "the chosen variation is what is shown", [&] { p.selectVariation (p.variations.active == 1 ? 3 : 1); },
          [&]
          {
              // The step picks 1, or 3 when 1 is already active, so the choice is a real change
              // whichever variation scored best.
              const auto k = (size_t) p.variations.active;
              const auto& v = p.variations;
              EXPECT_EQ (p.parts, v.parts[k]);
              EXPECT_EQ (p.partControllers, v.controllers[k]);
              EXPECT_EQ (p.score, v.scores[k]);
              EXPECT_EQ (p.formPlan, v.snapshots[k].formPlan);
              EXPECT_EQ (p.tempo, v.snapshots[k].tempo);
              EXPECT_EQ (p.chords, v.snapshots[k].chords);
              EXPECT_EQ (p.timeline, v.snapshots[k].timeline);
              // The list is joined on for display only; the stored report stays without it,
              // otherwise each choice would add another list.
              EXPECT_EQ (p.report, (v.reports[k] + variationList (v)).toStdString());
              EXPECT_EQ (occurrences (v.reports[k].toStdString(), "Variaciones generadas"), 0);
          } },
        { "2, 3, 2 show one list with the star on 2",
          [&]
          {
              p.selectVariation (1);
              p.selectVariation (2);
              p.selectVariation (1);
          },
          [&]
          {
              EXPECT_EQ (occurrences (p.report, "Variaciones generadas:"), 1);
              EXPECT_EQ (occurrences (p.report, "  * "), 1);
              EXPECT_EQ (occurrences (p.report, "  * variacion 2   calidad "), 1);
              // Searching from the list's heading keeps the report above it out of the count.
              // Adding 0.5 before the cut rounds to the nearest percent.
              for (int i = 0; i < 6; ++i)
                  EXPECT_EQ (occurrences (p.report.substr (p.report.find ("Variaciones generadas")),
                                          "variacion " + std::to_string (i + 1) + "   calidad " +
                                              std::to_string ((int) (100.0 * p.variationScore (i) + 0.5)) + "%\n"),
                             1);
          } },
        { "indices outside the set are ignored",
          [&]
          {
              lastGenerated = p.parts;
              // With six variations the valid indices are 0 to 5, so -1 and 6 lie just outside on
              // either side.
              p.selectVariation (-1);
              p.selectVariation (6);
              p.selectVariation (1); // the active one
          },
          [&]
          {
              EXPECT_EQ (p.variations.active, 1);
              EXPECT_EQ (p.parts, lastGenerated);
              EXPECT_EQ (p.variationScore (-1), 0.0);
              EXPECT_EQ (p.variationScore (6), 0.0);
          } },
        { "two toggles bring back the last generation",
          [&]
          {
              lastGenerated = p.parts;
              ASSERT_TRUE (p.toggleAB());
              EXPECT_TRUE (p.abShowingPrevious);
              EXPECT_EQ (p.parts, p.abPrevious.parts);
              EXPECT_NE (p.parts, lastGenerated);
              ASSERT_TRUE (p.toggleAB());
          },
          [&]
          {
              EXPECT_FALSE (p.abShowingPrevious);
              EXPECT_EQ (p.parts, lastGenerated);
              EXPECT_EQ (p.variations.active, 1); // toggling leaves the set alone
          } },
        { "a refused Generar and a refused Crear variaciones while A shows change nothing",
          [&]
          {
              ASSERT_TRUE (p.toggleAB());
              beforeToggle = p.parts;
              // Counted after the toggle, so only the refused calls could change it.
              history = p.undoHistory.size();
              const auto melody = p.melody;
              p.melody = scaleMelody (3);
              EXPECT_FALSE (p.generatePiece());
              EXPECT_FALSE (p.generateVariations (4));
              EXPECT_EQ (p.lastGenerationOutcome, Outcome::tooFewNotes);
              p.melody = melody;
              p.generationHook = [] (int) { return 0; };
              EXPECT_FALSE (p.generateVariations (4));
              EXPECT_EQ (p.lastGenerationOutcome, Outcome::declined);
              // Without this the hook would decline the real generation of the next step too.
              p.generationHook = nullptr;
          },
          [&]
          {
              EXPECT_TRUE (p.abShowingPrevious);
              EXPECT_EQ (p.parts, beforeToggle);
              EXPECT_EQ (p.undoHistory.size(), history);
              EXPECT_EQ (p.variations.size(), 6);
              EXPECT_EQ (p.variations.active, 1);
              // The last generation is still there behind A, and A is off again for the next step.
              ASSERT_TRUE (p.toggleAB());
              EXPECT_EQ (p.parts, lastGenerated);
          } },
        { "generating while A shows, then toggling, shows the piece shown before",
          [&]
          {
              ASSERT_TRUE (p.toggleAB());
              // What is on show when Generar runs becomes the new A, so this, not the last
              // generation, is what the toggle must bring back.
              beforeToggle = p.parts;
              now += 77;
              ASSERT_TRUE (p.generatePiece());
              EXPECT_FALSE (p.abShowingPrevious);
              ASSERT_TRUE (p.toggleAB());
          },
          [&]
          {
              EXPECT_TRUE (p.abShowingPrevious);
              EXPECT_EQ (p.parts, beforeToggle);
              EXPECT_EQ (p.variations.size(), 0);
              EXPECT_EQ (p.activeVariation, -1);
          } },
        { "undo clears both flags",
          [&]
          {
              ASSERT_TRUE (p.abAvailable && p.abShowingPrevious);
              ASSERT_TRUE (p.undo());
          },
          [&]
          {
              EXPECT_FALSE (p.abAvailable);
              EXPECT_FALSE (p.abShowingPrevious);
              EXPECT_FALSE (p.toggleAB());
          } },
    };
    // A fatal assertion inside a lambda leaves only that lambda, so the remaining steps still run
    // and the trace names the one that failed.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();
        step.check();
    }
}

TEST_F (Variations, TiesPickTheFirstAndTheListReadsInWholePercent)
{
    // Runs 2 and 3 tie, and the first of them takes the star. 0.874 gives 87.4 + 0.5 = 87.9, cut
    // to 87.
    fakeRuns ({ 0.5, 0.874, 0.874, 0.2 });
    ASSERT_TRUE (p.generateVariations (4));
    EXPECT_EQ (p.variations.active, 1);
    EXPECT_EQ (p.report, "corrida\n\nVariaciones generadas:\n"
                         "    variacion 1   calidad 50%\n"
                         "  * variacion 2   calidad 87%\n"
                         "    variacion 3   calidad 87%\n"
                         "    variacion 4   calidad 20%\n");
    EXPECT_EQ (p.variations.reports[1], "corrida");
}

TEST_F (Variations, ARunWhoseFileFailsStillMakesItsVariation)
{
    const auto blocked = cantabel::test::IsolatedHome::home().getChildFile ("docs-blocked-variations");
    // A directory sits where the MIDI file should go, so writing it fails although the run itself
    // succeeds.
    ASSERT_TRUE (blocked.getChildFile ("Cantabel").getChildFile ("orquesta.mid").createDirectory());
    cantabel::test::ScopedEnv docs ("XDG_DOCUMENTS_DIR", blocked.getFullPathName().toRawUTF8());
    ASSERT_TRUE (p.generateVariations (3));
    EXPECT_EQ (p.variations.size(), 3);
    EXPECT_EQ (p.lastGenerationOutcome, Outcome::exportFailed);
    // Moves to a variation that is not active, whichever won; the choice writes the file again and
    // meets the same obstacle.
    p.selectVariation ((p.variations.active + 1) % 3);
    EXPECT_EQ (p.lastGenerationOutcome, Outcome::exportFailed);
}

TEST_F (Variations, AFailingFirstRunPutsEverythingBack)
{
    // Gives the set a piece to hold as A, so the restore of abPrevious is tested on real notes.
    ASSERT_TRUE (p.generatePiece());
    now += 5;
    ASSERT_TRUE (p.generateVariations (2));
    const auto parts = p.parts;
    const auto controllers = p.partControllers;
    const auto score = p.score;
    const auto report = p.report;
    const auto plan = p.formPlan;
    const auto timeline = p.timeline;
    const auto chords = p.chords;
    const int tempo = p.tempo;
    const auto set = p.variations;
    const auto previous = p.abPrevious.parts;
    const auto history = p.undoHistory.size();

    // A run that ends without a piece, after emptying the parts.
    p.generationHook = [this] (int)
    {
        p.parts.assign ((size_t) partCount, {});
        return 0;
    };
    // The first run already declines, so no variation exists to show, and the emptied parts have
    // to come from a copy saved earlier.
    EXPECT_FALSE (p.generateVariations (4));
    EXPECT_EQ (p.parts, parts);
    EXPECT_EQ (p.partControllers, controllers);
    EXPECT_EQ (p.score, score);
    EXPECT_EQ (p.report, report);
    EXPECT_EQ (p.formPlan, plan);
    EXPECT_EQ (p.timeline, timeline);
    EXPECT_EQ (p.chords, chords);
    EXPECT_EQ (p.tempo, tempo);
    EXPECT_EQ (p.variations.parts, set.parts);
    EXPECT_EQ (p.variations.active, set.active);
    EXPECT_EQ (p.abPrevious.parts, previous);
    EXPECT_EQ (p.undoHistory.size(), history);
}

TEST_F (Variations, AnUndoneSetNeverOverwritesTheCurrentOne)
{
    ASSERT_TRUE (p.generateVariations (3));
    p.selectVariation ((p.variations.active + 1) % 3);
    now += 3;
    ASSERT_TRUE (p.generateVariations (3));
    const auto made = p.variations.parts;
    ASSERT_TRUE (p.undo());
    // The piece shown is a variation of the undone set, not of this one.
    EXPECT_EQ (p.activeVariation, -1);
    // The held set is still the second one after the undo. Were the shown piece filed under an
    // index on leaving it, the first choice would overwrite one of its variations.
    for (int i = 0; i < 3; ++i)
        p.selectVariation (i);
    EXPECT_EQ (p.variations.parts, made);
}
