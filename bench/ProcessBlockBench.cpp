#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>

// One audio block of a dense 45-part piece with controller curves: the
// playback steps must stay far below the block's own duration (5.8 ms at
// 256 samples and 44100 Hz).
static void processBlockDensePiece (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    CantabelProcessor p;
    const int blockSize = (int) state.range (0);
    p.prepareToPlay (44100.0, blockSize);

    NoteList notes;
    std::vector<ControllerList> lists (partCount);
    for (int part = 0; part < partCount; ++part)
        for (int k = 0; k < 1000; ++k)
        {
            Note n;
            n.pitch = 36 + (part + k) % 60;
            n.start = k * 240 + part;
            n.length = 200;
            n.part = part;
            notes.push_back (n);
            for (int c = 0; c < 4; ++c)
                lists[(size_t) part].push_back ({ k * 240 + c * 60, c % 2 == 0 ? 11 : 1, (k + c) % 128, part });
        }
    p.startPlayback (notes, 480, 112, 0.0, &lists);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        if (!p.playing.load())
            p.startPlayback (notes, 480, 112, 0.0, &lists);
    }
}
BENCHMARK (processBlockDensePiece)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMicrosecond);
