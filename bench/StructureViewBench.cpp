#include "editor/StructureView.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Every "+" or "-" rebuilds all rows, some twenty controls each: 64
// sections must rebuild fast enough for a held "+" to stay smooth.
static void BM_StructureRebuild64Sections (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    CantabelProcessor p;
    p.formEdit.sections.clear();
    for (int i = 0; i < 64; ++i)
    {
        Section s;
        s.name = "S" + std::to_string (i + 1);
        s.bars = 8;
        p.formEdit.sections.push_back (s);
    }
    StructureView view (p);
    view.setSize (1100, 800);
    for (auto _ : state)
    {
        view.rebuildRows();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
BENCHMARK (BM_StructureRebuild64Sections)->Unit (benchmark::kMillisecond);
