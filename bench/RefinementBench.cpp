/*
 * Times refineParts on a dense, made-up orchestral state. denseTexture builds the plan, bar map,
 * ranges, chords and notes that the refinement works on, and runRefinement restores that state
 * before each pass, since refineParts changes it in place. The clock is read by hand around the
 * call alone, which is why the benchmarks are registered with UseManualTime.
 */
#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriter.h"
#include "orchestration/writer/PartWriterStages.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
// A dense texture: every part plays eighths all through, under a chord per
// half bar, over eight-bar sections cycling quiet, normal, loud and normal.
PartWriterState denseTexture (int bars, Style style)
{
    PartWriterState s;
    s.style = style;
    s.key = 0;
    static constexpr int levels[] = { 0, 1, 2, 1 };
    // Every fifth section gets the other name. 32 bars make 4 sections and so have none; 160 bars
    // make 20, of which sections 4, 9, 14 and 19 have it.
    for (int i = 0; i < bars / 8; ++i)
        s.plan.sections.push_back (makeSection (i % 5 == 4 ? "Transicion" : "A", 8, levels[i % 4], 0));
    s.plan.endingKind = 0;
    s.ppq = 480;
    s.melody.ppq = 480;
    s.barMap = buildBarMap (s.plan, s.ppq, 4, 4);
    s.ranges = partRangeTable ({});
    s.parts.assign (partCount, {});
    static constexpr int roots[] = { 0, 9, 5, 7 };
    for (int t = 0; t < bars * 1920; t += 960)
    {
        Chord c = initChord();
        // Four half-bar chords repeat every two bars: 0, 9 (minor), 5 and 7 (dominant). At t =
        // 2880 the index is 3, so the root is 7.
        c.root = roots[(t / 960) % 4];
        c.minor = c.root == 9;
        c.dominant = c.root == 7;
        c.start = t;
        c.length = 960;
        s.chords.push_back (c);
    }
    static constexpr int steps[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    for (int p = 0; p < partCount; ++p)
    {
        const PartInfo* info = partInfo (p);
        // The middle of the part's range keeps the pattern, which rises at most 7 semitones, near
        // playable notes; a part without an entry uses 60.
        const int centre = info != nullptr ? (info->lowNote + info->highNote) / 2 : 60;
        // The melody guide gets quarters, the other parts eighths.
        const int length = p == melodyGuidePart ? 480 : 240;
        for (int t = 0, i = 0; t < bars * 1920; t += length, ++i)
            s.parts[(size_t) p].push_back ({ centre + steps[i % 8], t, length, 80, p, 0 });
    }
    return s;
}

void runRefinement (benchmark::State& state, int bars)
{
    // The benchmark argument is the style number. The texture is built once and stays const, as
    // the master copy for each pass.
    const PartWriterState texture = denseTexture (bars, (Style) state.range (0));
    PartWriterState s = texture;
    for (auto _ : state)
    {
        s = texture; // the copy and the freeing of the last result stay untimed
        const auto start = std::chrono::steady_clock::now();
        refineParts (s);
        benchmark::DoNotOptimize (s.parts.data());
        // Reports this pass in seconds; with manual time the library uses this value instead of
        // its own clock.
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}
} // namespace

// All 29 steps over 45 dense parts, per style (the argument).
static void BM_Refinement32Bars (benchmark::State& state)
{
    runRefinement (state, 32);
}
BENCHMARK (BM_Refinement32Bars)->Arg (1)->Arg (4)->Arg (8)->Arg (21)->UseManualTime()->Unit (benchmark::kMillisecond);

static void BM_Refinement160Bars (benchmark::State& state)
{
    runRefinement (state, 160);
}
BENCHMARK (BM_Refinement160Bars)->Arg (1)->Arg (4)->Arg (8)->Arg (21)->UseManualTime()->Unit (benchmark::kMillisecond);
