/*
 * Checks the frame that runs the refinement steps, from the table down to the notes. The first
 * test compares each step's runsFor with a separately written table, for every style. The second
 * runs the whole part writer and compares the stages it reports with the steps that should run.
 * The third feeds random plans, chords and notes to the line passes and then to refineParts, and
 * checks the note invariant after the line passes and after each reported step.
 */
#include "form/FormFitting.h"
#include "form/FormTemplates.h"
#include "form/SectionRoles.h"
#include "orchestration/passes/LinePasses.h"
#include "orchestration/passes/RefinementFixtures.h"
#include "orchestration/passes/RefinementPasses.h"
#include "orchestration/pipeline/NoteInvariant.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

using namespace cantabel::test;

namespace
{
bool popular (Style s)
{
    return s >= 15 && s <= 21;
}

bool in (Style s, std::initializer_list<Style> list)
{
    return std::find (list.begin(), list.end(), s) != list.end();
}

// Which steps run for a style, read off the order table of the refinement
// passes (a plan that is not literal, ending kind 0).
bool expectedToRun (int step, Style s)
{
    // A second statement of the conditions, kept apart from the steps' own runsFor so that a
    // change on one side shows up. A step whose styles change on purpose has to be changed here
    // too.
    switch (step)
    {
    case 1:
    case 16:
        return s != 5;
    case 2:
        return s == 5;
    case 4:
        return !popular (s) && !in (s, { 9, 22 });
    case 5:
    case 13:
        return in (s, { 1, 2, 3, 6, 10 });
    case 6:
        return s == 4;
    case 7:
        return !popular (s) && !in (s, { 0, 5, 9, 13, 14, 22 });
    case 8:
        return in (s, { 2, 3, 4, 8, 9, 10 });
    case 9:
        return !popular (s) && !in (s, { 0, 9, 22 });
    case 10:
        return in (s, { 1, 2, 3, 4, 6, 10 });
    case 11:
    case 20:
    case 27:
        return !popular (s);
    case 12:
        return in (s, { 2, 4, 8 });
    case 14:
        return in (s, { 2, 4 });
    case 15:
        return in (s, { 16, 19, 21 });
    case 18:
        return !popular (s) && !in (s, { 8, 9, 22 });
    case 23:
        return in (s, { 2, 3, 4, 10 });
    // This step depends on the ending kind and not on the style alone, so the table says no and
    // the test covers the other case by itself.
    case 28:
        return false;
    default:
        return true; // 3, 17, 19, 21, 22, 24, 25, 26, 29
    }
}

// Cuts out the names strictly between the two marker stages. If a marker is missing or they come
// in the wrong order, the result is empty, which cannot match the expected list because some steps
// run for every style.
std::vector<std::string> refinementStages (const std::vector<std::string>& stages)
{
    auto from = std::find (stages.begin(), stages.end(), "counter lines");
    auto to = std::find (stages.begin(), stages.end(), "refinement");
    if (from == stages.end() || to == stages.end() || to < from)
        return {};
    return { from + 1, to };
}
} // namespace

TEST (RefinementFrame, EachStyleRunsTheStepsOfTheTable)
{
    const auto& steps = refinementSteps();
    // Steps are numbered from 1 without gaps, so step n sits at index n - 1. The checks on
    // steps[1] and steps[27] below rely on this.
    ASSERT_EQ (steps.size(), 29u);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (steps[i].step, (int) i + 1);
    for (Style style = 0; style < styleCount; ++style)
    {
        PartWriterState s = refinementState (style, planOf ({ { 4, 1 } }));
        for (const auto& step : steps)
            EXPECT_EQ (step.runsFor (s), expectedToRun (step.step, style))
                << "style " << style << " step " << step.step;
    }
    // The fugue waits for a plan that is not literal; the short final chord for ending kind 1.
    PartWriterState fugue = refinementState (5, planOf ({ { 4, 1 } }));
    fugue.plan.literal = true;
    EXPECT_FALSE (steps[1].runsFor (fugue));
    // The plan is still literal here, so this also shows that a literal plan does not hold back
    // step 28.
    fugue.plan.endingKind = 1;
    EXPECT_TRUE (steps[27].runsFor (fugue));
}

TEST (RefinementFrame, TheWriterReportsEveryStepThatRunsInOrder)
{
    // A sample of styles that differ in the table: 5 is the only one with step 2, and 16 and 21
    // are popular.
    for (Style style : { 0, 1, 5, 8, 16, 21 })
    {
        const FormPlan plan = fitFormToBars (templateForStyleAt (style, 0), 16);
        PartWriterSteps steps = defaultPartWriterSteps();
        std::vector<std::string> stages;
        steps.afterStage = [&] (const char* stage, const PartWriterState&) { stages.push_back (stage); };
        ChordList chords;
        // One chord a bar, with roots five semitones apart: 0, 5, 10, 3 and so on.
        for (int b = 0; b < 64; ++b)
            chords.push_back (chordOf ((b * 5) % 12, b * 1920, 1920));
        orchestratePartsWith (scaleMelody (16), chords, style, 0, plan, defaultPercussionMap(), {}, steps);

        // The probe is never refined; it only answers runsFor. It gets the plan with the final
        // chorus key lifted, so that the conditions are asked of that plan and not of the one
        // passed in.
        PartWriterState probe = refinementState (style, plan);
        probe.plan = liftFinalChorusKey (plan, scaleMelody (16), style);
        std::vector<std::string> expected;
        for (const auto& step : refinementSteps())
            if (step.runsFor (probe))
                expected.push_back (step.name);
        EXPECT_EQ (refinementStages (stages), expected) << "style " << style;
    }
}

TEST (RefinementFrame, RandomPlansAndPartsKeepTheNoteInvariantAfterEveryStep)
{
    static const char* names[] = { "A",    "Transicion 2", "Cadenza", "Transicion", "Retransicion", "Coda",
                                   "Solo", "Exposicion",   "Stretto", "Episodio",   "Estribillo" };
    // The fixed seed lets a failing round be run again. Each draw moves the generator on, so
    // adding or removing a call to below changes the draws after it.
    std::mt19937 rng (20261227u);
    // The argument must not be 0, since it is the divisor.
    auto below = [&] (uint32_t n) { return (int) (rng() % n); };
    for (int round = 0; round < 400; ++round)
    {
        const Style style = below ((uint32_t) styleCount);
        const int ppq = 1 + below (960);
        FormPlan plan;
        plan.name = round % 7 == 0 ? "Tema y variaciones" : "Prueba";
        plan.seed = (int32_t) rng();
        plan.literal = round % 5 == 0;
        plan.endingKind = below (4);
        const int sections = 1 + below (5);
        for (int i = 0; i < sections; ++i)
        {
            // Round 3 uses sections of 4096 bars to try very long plans; the other rounds stay at
            // 1 to 6 bars.
            Section sec = makeSection (names[below (11)], round == 3 ? 4096 : 1 + below (6), below (3), below (12) - 5);
            sec.soloPart = below (4) == 0 ? below (45) : -1;
            // Zero is drawn for both meter fields, and 3 as a denominator, so the passes also meet
            // unusual meters.
            sec.meterNum = below (8);
            sec.meterDen = (int[]){ 0, 2, 3, 4, 8, 16 }[below (6)];
            plan.sections.push_back (sec);
        }
        // The bar map is built from the plan inside this call, so the sections have to be complete
        // before it.
        PartWriterState s = refinementState (style, plan, ppq);
        s.key = below (12);
        s.melody.scale = below (13);
        s.melody.timeDen = (int[]){ 1, 2, 3, 4, 8 }[below (5)];
        s.melody.bars = (int[]){ 0, 1, 2, 4, 160 }[below (5)]; // the fugue's theme length
        const int32_t end = barStartTick (s.barMap, (int32_t) s.barMap.barStarts.size());
        // At least 1, because below divides by it, and at most 200 quarters, so that the long
        // round does not fill thousands of bars with chords.
        const int32_t span = std::max (1, std::min (end, 200 * ppq));
        if (round % 9 != 0) // some rounds bring no chords
            for (int32_t t = 0; t < span;)
            {
                Chord c = chordOf (below (12), below (2) == 0, t, std::max (1, ppq * (1 + below (8))));
                c.seventh = below (3) == 0;
                c.dominant = below (3) == 0;
                c.planned = below (4) == 0;
                c.kind = below (6);
                s.chords.push_back (c);
                // Chords follow each other without gaps. Their length is at least 1 because ppq
                // is, so the loop ends; the last chord may run past the span.
                t += c.length;
            }
        for (int p = 0; p < partCount; ++p)
            for (int n = below (12); n > 0; --n)
                addNote (s, p, 24 + below (80), below ((uint32_t) span), 1 + below ((uint32_t) ppq * 4),
                         1 + below (127));
        for (auto& part : s.parts)
            sortByStart (part);
        for (int i = 0; i < 3; ++i)
            s.suspensions.push_back (
                { below ((uint32_t) span), below ((uint32_t) span), below (45), 40 + below (50), below (2) == 0 });

        const std::string trace =
            "round " + std::to_string (round) + " style " + std::to_string (style) + " ppq " + std::to_string (ppq);
        writeSuspensionChains (s.parts, s.chords, s.barMap, s.style, ppq);
        writeLineCliche (s.parts, s.chords, s.barMap, s.plan, s.style, ppq);
        silenceTransitionEnds (s.parts, s.plan, s.barMap, ppq);
        holdCadentialDominant (s.parts, s.chords, s.barMap, s.style, ppq);
        writeFinalChord (s.parts, s.chords, s.barMap, s.style, s.percussion, plan.endingKind, ppq, plan.literal);
        // Checked before refinement starts, so that a fault left by the line passes is not blamed
        // on the first refinement step.
        ASSERT_EQ (noteInvariantViolation (s.parts), "") << trace << " after the line passes";
        int reported = 0;
        s.afterStage = [&] (const char* stage, const PartWriterState& state)
        {
            ++reported;
            // ASSERT_EQ leaves only this lambda, so refineParts runs on and later steps still
            // report.
            ASSERT_EQ (noteInvariantViolation (state.parts), "") << trace << " after " << stage;
        };
        refineParts (s);
        // Without this, a callback that was never called would let the round pass unchecked.
        EXPECT_GT (reported, 0) << trace;
    }
}
