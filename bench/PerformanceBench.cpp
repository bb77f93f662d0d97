/*
 * Times renderPerformance on a synthetic piece in which all parts play. tutti writes the notes,
 * choosing a pattern by each part's performance class, and planOfBars supplies a form of matching
 * length. renderTutti gives the renderer a new copy of the notes on each iteration and reports how
 * many controller events and notes came out. The benchmarks at the end differ only in bar count
 * and style.
 */
#include "model/libbase/PartCatalogue.h"
#include "orchestration/performance/PerformanceContext.h"
#include "orchestration/pipeline/GenerationStages.h"

#include <benchmark/benchmark.h>

namespace
{
// Every one of the 45 parts busy in the way of its family: held string
// notes and double stops, wind quarters, brass chords, keyboard eighths,
// percussion hits, a melody guide of quarters.
std::vector<NoteList> tutti (int bars)
{
    std::vector<NoteList> parts (partCount);
    for (int part = 0; part < partCount; ++part)
    {
        auto& notes = parts[(size_t) part];
        // Spreads the parts over base pitches 40 to 75: part 5 gets 40 + 35 = 75, and part 6 wraps
        // to 40 + 42 % 36 = 46.
        const int base = 40 + (part * 7) % 36;
        for (int bar = 0; bar < bars; ++bar)
        {
            const int at = bar * 1920;
            // Moves the pattern by 0 to 6 semitones from bar to bar, so that a part does not
            // repeat one pitch: part 3 has step 3 in bar 0 and 8 % 7 = 1 in bar 1.
            const int step = (bar * 5 + part) % 7;
            switch (performanceClass (part))
            {
            case classStrings:
                for (int half = 0; half < 2; ++half)
                {
                    notes.push_back ({ base + step, at + half * 960, 960, 80, part, 0 });
                    // Bars 3, 7, 11 and so on get a second note with the same start and length,
                    // four semitones higher: the double stops.
                    if (bar % 4 == 3)
                        notes.push_back ({ base + step + 4, at + half * 960, 960, 76, part, 0 });
                }
                break;
            case classBrass:
                // The chord lasts 1680 of the bar's 1920 ticks, which leaves a rest of 240 before
                // the next one.
                for (int pitch : { 0, 4, 7 })
                    notes.push_back ({ base + step + pitch, at, 1680, 90, part, 0 });
                break;
            case classPercussion:
            case classTimpani:
                for (int beat = 0; beat < 4; ++beat)
                    notes.push_back ({ 36 + part % 12, at + beat * 480, 120, 70 + beat * 10, part, 0 });
                break;
            case classKeyboards:
                for (int eighth = 0; eighth < 8; ++eighth)
                    notes.push_back ({ base + (eighth * 3) % 12, at + eighth * 240, 220, 72, part, 0 });
                break;
            default:
                for (int beat = 0; beat < 4; ++beat)
                    notes.push_back ({ base + (step + beat * 2) % 12, at + beat * 480, 440, 84, part, 0 });
                break;
            }
        }
    }
    return parts;
}

FormPlan planOfBars (int bars)
{
    FormPlan plan;
    plan.name = "Bench";
    // Whole eight-bar sections only, so bars should be a multiple of 8: 32 gives 4 sections, while
    // 36 would also give 4 and leave the last four bars of notes outside the plan.
    for (int i = 0; i < bars / 8; ++i)
        plan.sections.push_back (makeSection (i % 2 == 0 ? "A" : "B", 8, i % 3, 0));
    return plan;
}

void renderTutti (benchmark::State& state, int bars, Style style)
{
    const auto written = tutti (bars);
    const auto plan = planOfBars (bars);
    std::array<int32_t, partCount> articulations{};
    size_t events = 0, notes = 0;
    for (auto _ : state)
    {
        // The copy is untimed. Starting from the written notes each time keeps changes made by one
        // render out of the next.
        state.PauseTiming();
        auto parts = written;
        state.ResumeTiming();
        const auto controllers = renderPerformance (parts, style, plan, 480, 4, 112, 4, articulations);
        state.PauseTiming();
        events = 0;
        notes = 0;
        for (size_t p = 0; p < controllers.size(); ++p)
        {
            events += controllers[p].size();
            notes += parts[p].size();
        }
        benchmark::DoNotOptimize (controllers);
        // The clock runs again before the body ends, so freeing parts and controllers is part of
        // the measured time.
        state.ResumeTiming();
    }
    state.counters["events"] = (double) events;
    state.counters["notes"] = (double) notes;
}
} // namespace

// Rendering may take 8 ms of the 60 ms a 32-bar generation may take; 160
// bars at most six times that.
static void BM_Performance32Bars (benchmark::State& state)
{
    renderTutti (state, 32, 1);
}
BENCHMARK (BM_Performance32Bars)->Unit (benchmark::kMillisecond);

static void BM_Performance160Bars (benchmark::State& state)
{
    renderTutti (state, 160, 1);
}
BENCHMARK (BM_Performance160Bars)->Unit (benchmark::kMillisecond);

// The trailer adds tremolo and the pump under the bass drum.
static void BM_Performance32BarsTrailer (benchmark::State& state)
{
    renderTutti (state, 32, 8);
}
BENCHMARK (BM_Performance32BarsTrailer)->Unit (benchmark::kMillisecond);
