/*
 * Compares midiFileBytes with juce::MidiFile on one shared piece. Two benchmarks run our writer,
 * with the piece's own settings and with split, layer and keyswitches; two run JUCE, once with the
 * file built beforehand and once building it inside the timed loop. juceFileOf translates the
 * piece into JUCE messages, and setCounters reports the same event total for all four, so their
 * items per second can be set side by side.
 */
#include "TenMinutePiece.h"
#include "export/MidiFileWriter.h"
#include "model/TechniqueKeys.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

using namespace cantabel::bench;

namespace
{
size_t eventCount (const Piece& p)
{
    size_t n = 0;
    // A note counts twice, for its on and its off, and a controller point once. Names, tempos and
    // time signatures are left out.
    for (size_t i = 0; i < p.parts.size(); ++i)
        n += 2 * p.parts[i].size() + p.controllers[i].size();
    return n;
}

// The same events as JUCE messages: what a writer built on juce::MidiFile
// would hand to writeTo.
juce::MidiFile juceFileOf (const Piece& p)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Cantabel"), 0);
    // A tempo event holds microseconds per quarter note: 120 bpm gives 60000000 / 120 = 500000.
    for (const auto& t : p.settings.tempos)
        conductor.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / t.bpm), t.tick);
    for (const auto& t : p.settings.timeSignatures)
        conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (t.numerator, t.denominator), t.tick);
    file.addTrack (conductor);
    for (size_t part = 0; part < p.parts.size(); ++part)
    {
        juce::MidiMessageSequence track;
        // JUCE channels run from 1 to 16, so part 15 gets channel 16 and part 16 wraps back to
        // channel 1.
        const int channel = (int) part % 16 + 1;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, p.names[part]), 0);
        for (const auto& n : p.parts[part])
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, n.pitch, (juce::uint8) n.velocity), n.start);
            track.addEvent (juce::MidiMessage::noteOff (channel, n.pitch), n.start + n.length);
        }
        for (const auto& c : p.controllers[part])
        {
            // Controller 128 lies outside MIDI's 0 to 127 and marks pitch bend here. Value 64 is
            // the centre, 8192; 0 gives 5568 and 127 gives 10775, both well inside the 14-bit
            // range.
            if (c.controller == 128)
                track.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + (c.value - 64) * 41), c.tick);
            else
                track.addEvent (juce::MidiMessage::controllerEvent (channel, c.controller, c.value), c.tick);
        }
        track.sort();
        file.addTrack (track);
    }
    return file;
}

void setCounters (benchmark::State& state, size_t bytes)
{
    // Counted from the source piece, not from the written file: events that a layout adds would
    // show in the bytes counter only.
    const auto events = (double) eventCount (piece());
    state.counters["events"] = events;
    state.counters["bytes"] = (double) bytes;
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) events);
}
} // namespace

// Our writer from the note and controller lists: sorting, overlap release,
// clamping and encoding included.
static void BM_CantabelMidiFileBytes (benchmark::State& state)
{
    const auto& p = piece();
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto out = midiFileBytes (p.parts, p.names, p.controllers, p.settings);
        bytes = out.size();
        benchmark::DoNotOptimize (out.data());
    }
    setCounters (state, bytes);
}
BENCHMARK (BM_CantabelMidiFileBytes)->Unit (benchmark::kMillisecond);

// The same piece laid out with long/short split and layer tracks, and
// keyswitches for every technique: the whole write, layout included.
static void BM_CantabelMidiFileBytesSplitAndLayer (benchmark::State& state)
{
    const auto& p = piece();
    // A copy, because piece() is shared with the other benchmarks and must keep its plain
    // settings.
    auto settings = p.settings;
    settings.split = true;
    settings.layer = true;
    settings.keyswitchNotes = defaultTechniqueKeyLists (45);
    // Numbers each list's keyswitches 0, 1, 2 and so on, so no two entries of one list share a
    // note.
    for (auto& list : settings.keyswitchNotes)
        for (size_t i = 0; i < list.size(); ++i)
            list[i].note = (int) i;
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto out = midiFileBytes (p.parts, p.names, p.controllers, settings);
        bytes = out.size();
        benchmark::DoNotOptimize (out.data());
    }
    setCounters (state, bytes);
}
BENCHMARK (BM_CantabelMidiFileBytesSplitAndLayer)->Unit (benchmark::kMillisecond);

// JUCE's MidiFile::writeTo on the same events, already sorted into sequences.
static void BM_JuceMidiFileWriteTo (benchmark::State& state)
{
    // Built before the loop, so only the encoding into a new memory stream is timed.
    const auto file = juceFileOf (piece());
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize (out.getData());
    }
    setCounters (state, bytes);
}
BENCHMARK (BM_JuceMidiFileWriteTo)->Unit (benchmark::kMillisecond);

// JUCE from the same lists: building and sorting the sequences, then writeTo.
static void BM_JuceMidiFileBuildAndWriteTo (benchmark::State& state)
{
    const auto& p = piece();
    size_t bytes = 0;
    for (auto _ : state)
    {
        // Building inside the loop makes this the fairer match for midiFileBytes, which also
        // starts from the note and controller lists.
        const auto file = juceFileOf (p);
        juce::MemoryOutputStream out;
        file.writeTo (out);
        bytes = out.getDataSize();
        benchmark::DoNotOptimize (out.getData());
    }
    setCounters (state, bytes);
}
BENCHMARK (BM_JuceMidiFileBuildAndWriteTo)->Unit (benchmark::kMillisecond);
