#include "harmony/ChordVoicing.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// A 200-bar piece in C: a diatonic progression drawn from a fixed hash, with
// sevenths, cadential dominants and a melody of chord tones above.
struct Piece
{
    ChordList chords;
    NoteList melody;
    std::vector<int> keys;
};

Piece makePiece (int bars, int chordsPerBar)
{
    static constexpr int roots[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr bool minors[] = { false, true, true, false, false, true, true };
    Piece piece;
    const int bar = 1920;
    const int length = bar / chordsPerBar;
    uint32_t h = 12345u;
    for (int i = 0; i < bars * chordsPerBar; ++i)
    {
        h = h * 1664525u + 1013904223u;
        const int degree = (int) ((h >> 16) % 7u);
        Chord c;
        c.start = i * length;
        c.length = length;
        c.root = roots[degree];
        c.minor = minors[degree];
        c.dominant = degree == 4;
        c.seventh = degree == 4 || degree == 1 ? ((h >> 8) & 1u) != 0 : false;
        if (degree == 6)
            c.fifthInterval = 6;
        c.planned = (i % (4 * chordsPerBar)) >= 4 * chordsPerBar - 2;
        piece.chords.push_back (c);
        piece.keys.push_back (0);

        Note n;
        n.start = c.start;
        n.length = length / 2;
        n.pitch = 72 + (c.root + ((h >> 4) % 2u == 0 ? (c.minor ? 3 : 4) : 7)) % 12;
        piece.melody.push_back (n);
        n.start += length / 2;
        n.pitch = 72 + c.root;
        piece.melody.push_back (n);
    }
    return piece;
}

void voiceTwoHundredBars (benchmark::State& state)
{
    const Piece piece = makePiece (200, (int) state.range (0));
    for (auto _ : state)
    {
        auto voicings = voiceChords (piece.chords, piece.melody, true, false, piece.keys, true);
        benchmark::DoNotOptimize (voicings);
    }
    state.SetLabel (std::to_string (piece.chords.size()) + " chords");
}
} // namespace

// One generation voices the whole form once; the goal is under 20 ms.
BENCHMARK (voiceTwoHundredBars)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

