#include "TenMinutePiece.h"
#include "editor/BounceView.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace cantabel::bench;

// The summary is rebuilt on every edit and every Tab of the export tab; on
// the writer's 45-part, ten-minute piece with split and layer on it has to
// stay well under 20 ms for typing to feel immediate.
static void BM_BounceSummaryTenMinutes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    const auto& piece = cantabel::bench::piece();
    p.melody.ppq = 480;
    p.tempo = 112;
    p.parts = piece.parts;
    p.partControllers = piece.controllers;
    p.bounce.bounceSplit = true;
    p.bounce.bounceCapa = true;
    BounceView view (p);
    view.setSize (680, 726);
    for (auto _ : state)
        view.refreshExportSummary();
    state.counters["tracks"] = (double) view.getNumRows();
}
BENCHMARK (BM_BounceSummaryTenMinutes)->Unit (benchmark::kMillisecond);
