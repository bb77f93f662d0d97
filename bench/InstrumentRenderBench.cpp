/*
 * Renders the same chord with the plug-in's own processor and with fluidsynth, and reports both as
 * render_ms. The processor runs in memory, block by block, after its bank is loaded; fluidsynth
 * runs on MIDI files, so a second render without notes is subtracted to remove start-up and
 * loading. Both sides take their notes from sustainedChord, which keeps the load equal.
 */
#include "tests/sound/FluidsynthRender.h"

#include "plugins/instrument/TembrelAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// 64 sustained notes of TimGM6mb's string ensemble for ten seconds at
// 48 kHz, reverb and chorus off, rendered by Mirelune and by fluidsynth.
// fluidsynth's figure is its whole run less a run of the same length
// without notes (start, bank load, silent mixing); compare "render_ms".
const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int rate = 48000;
constexpr double seconds = 10.0;
constexpr int voices = 64;

// tickRate converts seconds to the caller's time unit: 1.0 keeps seconds for the processor, while
// 960.0 puts the end at tick 9600 for the MIDI files.
juce::MidiMessageSequence sustainedChord (bool withNotes, double tickRate)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::programChange (1, 48), 0.0);
    // Keys 30 to 93, one per voice; without notes the loop does not run.
    for (int i = 0; withNotes && i < voices; ++i)
    {
        s.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 90), 0.0);
        s.addEvent (juce::MidiMessage::noteOff (1, 30 + i), seconds * tickRate);
    }
    // The same length with or without notes.
    s.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), seconds * tickRate);
    s.updateMatchedPairs();
    return s;
}

void mireluneSustainedVoices (benchmark::State& state)
{
    if (!juce::File (timGm).existsAsFile())
    {
        state.SkipWithError ("TimGM6mb.sf2 is not installed");
        return;
    }
    // Declared before the processor so that JUCE is still initialised when the processor is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI init;
    mirelune::TembrelAudioProcessor p;
    p.defaultBankSearch = [] { return juce::File(); };
    juce::String error;
    if (!p.loadInstrumentBank (timGm, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    auto* mix = p.parameters.getParameter ("reverbMix");
    mix->setValueNotifyingHost (0.0f);
    constexpr int block = 512;
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    const auto chord = sustainedChord (true, 1.0);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto started = juce::Time::getHighResolutionTicks();
        // 480,000 frames in blocks of 512 take 938 passes, the last running 256 frames past ten
        // seconds.
        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            juce::MidiBuffer midi;
            // Only the events at time 0 are sent, all in the first block. The note-offs at ten
            // seconds are left out, so the keys stay held through the whole render.
            if (done == 0)
                for (const auto* e : chord)
                    if (e->message.getTimeStamp() == 0.0)
                        midi.addEvent (e->message, 0);
            p.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        total += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started);
        // Releasing the notes and preparing again gives the next iteration a fresh start, and both
        // the benchmark's clock and total leave this out.
        state.PauseTiming();
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p.processBlock (buffer, off);
        p.prepareToPlay (rate, block);
        state.ResumeTiming();
    }
    state.counters["render_ms"] = 1000.0 * total / (double) state.iterations();
}

double fluidsynthSeconds (const juce::File& midi, const juce::File& wav)
{
    const auto started = juce::Time::getHighResolutionTicks();
    const auto out = cantabel::test::renderWithFluidsynth (juce::File (timGm), midi, wav, rate);
    benchmark::DoNotOptimize (out.getNumSamples());
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started);
}

void fluidsynthSustainedVoices (benchmark::State& state)
{
    if (!cantabel::test::haveFluidsynth() || !juce::File (timGm).existsAsFile())
    {
        state.SkipWithError ("fluidsynth or TimGM6mb.sf2 is not installed");
        return;
    }
    const auto folder = juce::File::createTempFile ("fluid");
    // createTempFile only picks an unused name, so the folder has to be created before files go
    // into it.
    folder.createDirectory();
    const auto notes = folder.getChildFile ("chord.mid"), silence = folder.getChildFile ("silence.mid");
    cantabel::test::writeSmf (sustainedChord (true, 960.0), notes);
    cantabel::test::writeSmf (sustainedChord (false, 960.0), silence);
    const auto wav = folder.getChildFile ("out.wav");
    double total = 0.0, idle = 0.0;
    for (auto _ : state)
    {
        total += fluidsynthSeconds (notes, wav);
        // The silent render is kept out of the benchmark's own time but still summed in idle, once
        // per iteration, to pair with the render above.
        state.PauseTiming();
        idle += fluidsynthSeconds (silence, wav);
        state.ResumeTiming();
    }
    // Average difference per iteration: with 900 ms for the notes and 300 ms for the silence,
    // render_ms is 600 and start_ms 300.
    state.counters["render_ms"] = 1000.0 * (total - idle) / (double) state.iterations();
    state.counters["start_ms"] = 1000.0 * idle / (double) state.iterations();
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (mireluneSustainedVoices)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (fluidsynthSustainedVoices)->Unit (benchmark::kMillisecond)->Iterations (5);
