/*
 * Times saving a full project to XML text and opening it again. fillPiece loads a processor with
 * notes, controller points and three variations. The save benchmark turns that state into text on
 * each iteration; the open benchmark makes the text once, untimed, and then parses it and reads it
 * into a second processor.
 */
#include "model/ProjectState.h"
#include "model/ProjectXml.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A finished piece: every part with notesPerPart notes and a controller
// curve, and three variations of the same size.
void fillPiece (CantabelProcessor& p, int notesPerPart)
{
    p.parts.assign ((size_t) partCount, {});
    p.partControllers.assign ((size_t) partCount, {});
    for (int part = 0; part < partCount; ++part)
        for (int i = 0; i < notesPerPart; ++i)
        {
            p.parts[(size_t) part].push_back ({ 40 + i % 40, i * 240, 200, 80, part, 0 });
            p.partControllers[(size_t) part].push_back ({ i * 240, 11, i % 128, part });
        }
    // The variations copy the current piece, so the project holds it four times: with 500 notes in
    // each of 45 parts, 4 * 22500 = 90000 notes.
    p.variations.resize (3);
    for (int v = 0; v < 3; ++v)
    {
        p.variations.parts[(size_t) v] = p.parts;
        p.variations.controllers[(size_t) v] = p.partControllers;
    }
}

void saveProjectText (benchmark::State& state)
{
    // Declared before the processor, so JUCE is still initialised when the processor is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    CantabelProcessor p;
    fillPiece (p, (int) state.range (0));
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = projectXmlText (writeProjectState (p));
        bytes = (size_t) text.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (text);
    }
    state.counters["kB"] = (double) bytes / 1024.0;
}
BENCHMARK (saveProjectText)->Arg (500)->Arg (4000)->Unit (benchmark::kMillisecond);

void openProjectText (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    CantabelProcessor source;
    fillPiece (source, (int) state.range (0));
    const auto text = projectXmlText (writeProjectState (source));
    // Reused by all iterations: after the first, each read meets the state left by the one before.
    CantabelProcessor p;
    for (auto _ : state)
    {
        const auto xml = parseProjectXml (text);
        readProjectState (p, juce::ValueTree::fromXml (*xml));
        benchmark::DoNotOptimize (p.parts);
    }
}
BENCHMARK (openProjectText)->Arg (500)->Arg (4000)->Unit (benchmark::kMillisecond);
} // namespace
