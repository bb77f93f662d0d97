/*
 * Renders a piece to WAV through the application's processor, then has FluidSynth render the same
 * music from a MIDI file with the same bank, and reports both times and their ratio. The shared
 * piece is cut to the asked length and given to the processor as parts, controllers and a section
 * timeline, and to FluidSynth as a file. The timed loop plays the part of a host, calling
 * processBlock until the render hands over its result.
 */
#include "TenMinutePiece.h"

#include "export/MidiFileWriter.h"
#include "export/WavRenderJob.h"
#include "processor/CantabelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
const char* const fluidBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double rate = 44100.0;

// The piece's two tempos and metres as sections, so the render runs as
// long as the MIDI file plays; a piece cut before the second tempo keeps one.
SectionTimeline pieceTimeline (int ticks)
{
    using cantabel::bench::pieceTicks;
    SectionTimeline t;
    SectionTime first;
    // At full length this is 268800 / 1920 = 140 whole bars; a shorter piece gets its count
    // rounded up below.
    first.bars = juce::jmin (ticks, pieceTicks / 2) / 1920;
    first.tempo = 112;
    t.sectionTimes = { first };
    if (ticks <= pieceTicks / 2)
    {
        // Rounded up so that a last partial bar is covered; one minute is 53760 ticks, exactly 28
        // bars.
        t.sectionTimes[0].bars = (ticks + 1919) / 1920;
        return t;
    }
    SectionTime second;
    second.startTick = pieceTicks / 2;
    second.beatsPerBar = 3;
    second.barTicks = 1440;
    second.meterNum = 3;
    // Bars here have 3 x 480 = 1440 ticks. The second half of the full piece is 268800 ticks, or
    // 186.67 bars, so the timeline gets 187 and no note falls past its end.
    second.bars = (ticks - pieceTicks / 2 + 1439) / 1440;
    second.tempo = 96;
    t.sectionTimes.push_back (second);
    return t;
}

// The piece's first minutes: notes and controllers that start before the cut,
// and the tempos and metres that apply by then.
cantabel::bench::Piece pieceCutAt (int ticks)
{
    // auto drops the reference and makes a copy, so the cuts below leave the shared piece whole
    // for the next run.
    auto p = cantabel::bench::piece();
    for (auto& notes : p.parts)
        std::erase_if (notes, [ticks] (const Note& n) { return n.start >= ticks; });
    for (auto& list : p.controllers)
        std::erase_if (list, [ticks] (const ControllerEvent& e) { return e.tick >= ticks; });
    // A cut exactly at the half removes the second tempo and metre, which agrees with
    // pieceTimeline keeping one section for that length.
    std::erase_if (p.settings.tempos, [ticks] (const auto& e) { return e.tick >= ticks; });
    std::erase_if (p.settings.timeSignatures, [ticks] (const auto& e) { return e.tick >= ticks; });
    return p;
}

struct NoteOnCounter : CantabelProcessor::BlockListener
{
    void blockBuilt (const juce::MidiBuffer& midi, const std::vector<int>&, int) override
    {
        // The mask drops the channel, so 0x93 counts as 0x90 does. A note-on with velocity 0 means
        // note-off in MIDI and is left out.
        for (const auto m : midi)
            if (m.numBytes == 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] > 0)
                ++notes;
    }
    int64_t notes = 0;
};

double secondsSince (double startMs)
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}
} // namespace

// The 45-part piece (its first state.range (0) minutes, 10 for the whole)
// rendered headless through FluidR3_GM, and FluidSynth rendering the same
// piece's MIDI file with the same bank. The short cut is for profiling.
static void BM_WavRenderAgainstFluidSynth (benchmark::State& state)
{
    if (!juce::File (fluidBank).existsAsFile())
    {
        state.SkipWithError ("fluid-soundfont-gm is not installed");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("cantabel-wav-bench-" + juce::String ((int) ::getpid()));
    folder.createDirectory();
    // One minute gives 53760 ticks; anything above ten is held to the whole piece. range returns
    // 64 bits, so the limit is cast to match.
    const int ticks = (int) juce::jmin ((int64_t) cantabel::bench::pieceTicks, state.range (0) * 112 * 480);
    const auto piece = pieceCutAt (ticks);

    CantabelProcessor p;
    if (!p.sampler.loadSoundBank (fluidBank))
    {
        state.SkipWithError ("FluidR3_GM.sf2 could not be read");
        return;
    }
    p.parts = piece.parts;
    p.partControllers = piece.controllers;
    p.tempo = 112;
    p.melody.ppq = 480;
    p.setPlaybackTimeline (pieceTimeline (ticks));
    // Set before prepareToPlay, so that preparation already knows the render is offline.
    p.setNonRealtime (true);
    p.prepareToPlay (rate, 512);
    NoteOnCounter counter;
    // The processor gets a bare pointer to this local object, so it has to be taken back before
    // the counter goes out of scope.
    p.blockListener.store (&counter);

    const auto midi = folder.getChildFile ("orquesta.mid");
    if (!writeMidiFile (midi, piece.parts, piece.names, piece.controllers, piece.settings))
    {
        state.SkipWithError ("the MIDI file could not be written");
        return;
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer events;
    double ours = 0.0;
    int peakVoices = 0;
    int64_t blocks = 0;
    juce::String text;
    for (auto _ : state)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        if (!startWavRender (p, folder.getChildFile ("orquesta.wav"), 3.0))
        {
            state.SkipWithError ("the render did not start");
            break;
        }
        // The result is polled between blocks, so this one thread both drives the processor and
        // notices the end.
        while (!takeWavRenderResult (p, text))
        {
            // The buffer may hold events from the previous call, and they must not come back as
            // input.
            events.clear();
            p.processBlock (buffer, events);
            // A sample every 64 blocks, about 0.74 s of audio, so a shorter peak between two
            // samples can be missed.
            if (++blocks % 64 == 0)
                peakVoices = std::max (peakVoices, p.sampler.activeVoiceCount());
            // With no job live but no result yet, the loop waits a millisecond at a time instead
            // of spinning.
            if (p.wavJobLive.load() == nullptr)
                juce::Thread::sleep (1);
        }
        ours = secondsSince (start);
    }
    // The processor is declared before the counter and so outlives it; this leaves it no pointer
    // to a dead object.
    p.blockListener.store (nullptr);

    // Runs after the timed loop, so FluidSynth's time shows only in the counters and not in the
    // benchmark's own time.
    const double fluidStart = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess fluidsynth;
    const bool ran = fluidsynth.start (juce::StringArray{ "fluidsynth", "-ni", "-q", "-r", "44100", "-o",
                                                          "synth.polyphony=1440", "-R", "1", "-C", "0", "-F",
                                                          folder.getChildFile ("fluidsynth.wav").getFullPathName(),
                                                          fluidBank, midi.getFullPathName() },
                                       0) &&
                     fluidsynth.waitForProcessToFinish (1800000);
    const double fluid = secondsSince (fluidStart);

    state.counters["oursSeconds"] = ours;
    state.counters["fluidsynthSeconds"] = ran ? fluid : 0.0;
    // Below 1 the processor was faster: 30 s against 40 s gives 0.75. A zero means there is no
    // FluidSynth time to compare with.
    state.counters["oursOverFluidsynth"] = ran && fluid > 0.0 ? ours / fluid : 0.0;
    state.counters["notesStarted"] = (double) counter.notes;
    state.counters["peakVoices"] = peakVoices;
    // Size divided by 4 bytes a frame, as in 16-bit stereo, and by the rate gives seconds; the
    // header is too small to matter.
    state.counters["fileSeconds"] = (double) folder.getChildFile ("orquesta.wav").getSize() / 4.0 / rate;
    state.SetLabel (text.toStdString());
    folder.deleteRecursively();
}
BENCHMARK (BM_WavRenderAgainstFluidSynth)->Arg (1)->Arg (10)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
