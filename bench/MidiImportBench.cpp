#include "model/MidiImport.h"

#include <benchmark/benchmark.h>

namespace
{
// One track of note-ons on one key and no note-off: every note ends at the
// next strike, the worst case for pairing notes.
juce::MemoryBlock retriggeredKeyFile (int notes)
{
    juce::MemoryOutputStream track;
    const unsigned char first[] = { 0, 0x90, 60, 64 };
    track.write (first, sizeof (first));
    const unsigned char again[] = { 1, 60, 64 }; // running status
    for (int i = 1; i < notes; ++i)
        track.write (again, sizeof (again));
    const unsigned char end[] = { 0, 0xff, 0x2f, 0 };
    track.write (end, sizeof (end));

    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.getDataSize());
    out << track.getMemoryBlock();
    return out.getMemoryBlock();
}

void readRetriggeredKey (benchmark::State& state)
{
    const auto bytes = retriggeredKeyFile ((int) state.range (0));
    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        auto result = readMidiImport (in);
        benchmark::DoNotOptimize (result);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}
} // namespace

// Pairing must stay linear: 350 000 notes is a 1 MiB file.
BENCHMARK (readRetriggeredKey)->Arg (10000)->Arg (350000)->Unit (benchmark::kMillisecond);
