/*
 * Times full repaints of a MidiRoll into an off-screen image. paintRoll sets the roll up once with
 * the notes from longPart, then paints it again on each iteration; argument 0 shows the notes
 * read-only, 1 hands them over for editing.
 */
#include "editor/MidiRoll.h"
#include "model/Hash.h"

#include <benchmark/benchmark.h>

namespace
{
// 5 000 notes over 300 bars of 4/4 at 480 ppq, read-only and editable, the
// whole length across a 900 x 500 roll: the heaviest paint a user meets.
NoteList longPart()
{
    NoteList notes;
    const int bars = 300, barLength = 4 * 480;
    for (int i = 0; i < 5000; ++i)
    {
        const auto h = hashMix32 ((uint32_t) i * 2654435761u);
        Note n;
        n.pitch = 48 + (int) (h % 30);
        // The product reaches 4999 * 576000 = 2879424000, too big for a signed 32-bit int, hence
        // int64_t. Starts lie about 115 ticks apart.
        n.start = (int) ((int64_t) i * bars * barLength / 5000);
        n.length = 120 + (int) ((h >> 8) % 4) * 120;
        notes.push_back (n);
    }
    return notes;
}

void paintRoll (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Static, so the captureless lambda below can return its address.
    static NoteList notes = longPart();
    MidiRoll roll;
    roll.setSize (900, 500);
    if (state.range (0) == 0)
        roll.showNotes (notes, 480, 4);
    else
    {
        roll.editNotes ([] { return &notes; }, 480, 4);
        roll.selectedNote = 2500;
    }
    roll.playPosition = 96000;
    juce::Image image (juce::Image::ARGB, 900, 500, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (450, 250));
    }
}
BENCHMARK (paintRoll)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
