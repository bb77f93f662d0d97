/*
 * Renders a small piece to WAV files and checks the result from outside, with soxi, sox, mido and
 * fluidsynth, and from inside, through the events the processor hands to its block listener. A
 * render is started with startWavRender, moves forward as audio blocks are processed (or as a
 * worker runs when there is no device), is closed on another thread once wavJobLive becomes null,
 * and leaves one message for takeWavRenderResult to collect. The fixture loads the bank and the
 * piece into the harness's processor, and its helpers drive blocks until that message comes. Other
 * tests build processors of their own to cover refusal, cancellation and destruction in
 * mid-render.
 */
#include "AllocationProbe.h"
#include "processor/PlaybackHarness.h"
#include "sound/Sf2Builder.h"
#include "sound/SignalMeasures.h"

#include "export/MidiExports.h"
#include "export/WavRenderJob.h"
#include "form/FormPlan.h"
#include "form/SectionTimeline.h"
#include "model/libbase/Texts.h"
#include "model/libsound/ArticulationCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

using cantabel::test::HeardEvent;

namespace
{
const char* const debianBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Four bars of 3/4: two at 120 bpm, two at 100 slowing down to 70 in whole
// bpm steps (the MIDI file keeps whole bpm); piano, strings with controller
// curves and a bend, timpani and snare.
template <typename MakeNote> void fillPiece (CantabelProcessor& p, MakeNote note)
{
    // A bar of 3/4 at 480 ticks per quarter is 1440 ticks, the step the bar loop below uses, so
    // the four bars span 5760 ticks. The notes and the metre have to be changed together.
    p.melody.ppq = 480;
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;
    p.melody.beats = 3;
    p.tempo = 120;
    FormPlan plan;
    plan.name = "prueba";
    plan.sections = { makeSection ("A", 2, 1, 0), makeSection ("B", 2, 2, 0) };
    plan.sections[1].tempo = 100;
    plan.endingKind = 0;
    p.formPlan = plan;
    p.timeline = buildSectionTimeline (plan, p.tempo, 3, 4, 480, 0, false);

    // Replacing both lists drops whatever the processor held, so the piece can be filled in again
    // with the same result. Both need partCount entries, because the lines below index them by
    // part.
    p.parts.assign (partCount, {});
    p.partControllers.assign (partCount, {});
    const int pitches[] = { 60, 64, 67, 72, 71, 67 };
    // One piano note on each quarter, 12 in four bars, with velocities climbing from 70 to 114.
    for (int i = 0; i < 12; ++i)
        p.parts[10].push_back (note (pitches[i % 6], i * 480, 300, 10, 70 + i * 4));
    for (int bar = 0; bar < 4; ++bar)
    {
        const int t = bar * 1440;
        p.parts[11].push_back (note (76, t, 1400, 11, 80));
        p.parts[8].push_back (note (45, t, 240, 8, 110));
        p.parts[25].push_back (note (41, t + 720, 120, 25, 100)); // the snare's accent
        // Twelve values of controller 11 in each bar, rising from 60 at the bar's start to 93 at
        // its last step: k = 1320 gives 60 + 33.
        for (int k = 0; k < 1440; k += 120)
            p.partControllers[11].push_back ({ t + k, 11, 60 + k / 40, 11 });
        p.partControllers[11].push_back ({ t, ControllerEvent::pitchBendController, 60, 11 });
        p.partControllers[11].push_back ({ t + 60, ControllerEvent::pitchBendController, 64, 11 });
    }
}

// The end of the note that finishes last, which need not be the one that starts last; 0 when there
// are no notes. In fillPiece's piece the last piano note ends at 5280 + 300 = 5580, but the last
// string note ends at 4320 + 1400 = 5720, so 5720 is the result.
int64_t pieceEndTick (const CantabelProcessor& p)
{
    int64_t end = 0;
    for (const auto& list : p.parts)
        for (const auto& n : list)
            end = std::max (end, (int64_t) n.start + n.length);
    return end;
}

// If the program could not be started, ran stays false, exitCode stays -1 and output is empty.
// After a start, ran tells whether the program ended within the time allowed.
struct ToolRun
{
    bool ran = false;
    int exitCode = -1;
    std::string output;
};

ToolRun runTool (const juce::StringArray& args)
{
    ToolRun r;
    juce::ChildProcess child;
    // Both streams are collected because sox prints its statistics on the error stream, and
    // because failed checks print the output as their explanation.
    if (!child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    // The output is read before waiting: a child that fills its pipe stops until somebody reads
    // it, so waiting first could use up the whole timeout.
    r.output = child.readAllProcessOutput().toStdString();
    r.ran = child.waitForProcessToFinish (120000);
    r.exitCode = (int) child.getExitCode();
    return r;
}

bool toolExists (const char* path)
{
    return juce::File (path).existsAsFile();
}

// The INFO entries of a RIFF WAVE file: id to text.
std::map<std::string, std::string> riffInfo (const juce::File& file)
{
    juce::MemoryBlock bytes;
    std::map<std::string, std::string> info;
    // Twelve bytes hold "RIFF", the size and "WAVE". A shorter or unreadable file gives an empty
    // map.
    if (!file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return info;
    const auto* d = static_cast<const uint8_t*> (bytes.getData());
    const size_t size = bytes.getSize();
    // RIFF numbers are little-endian: the bytes 10 b1 02 00 read as 0x0002b110. The top byte is
    // cast before its shift because a value of 0x80 or more would not fit a signed int. The caller
    // must make sure that four bytes are there.
    const auto u32 = [d] (size_t at)
    { return (uint32_t) d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t) d[at + 3] << 24; };
    for (size_t at = 12; at + 8 <= size;)
    {
        const std::string id ((const char*) d + at, 4);
        const size_t length = u32 (at + 4);
        // A chunk that claims more bytes than the file has ends the walk, and the entries found so
        // far are returned. This check also keeps the reads inside the LIST chunk within the
        // buffer.
        if (at + 8 + length > size)
            break;
        // A LIST chunk carries a four-letter type before its entries, so the type is at offset 8
        // and the first entry at offset 12. Lists of other types are stepped over.
        if (id == "LIST" && length >= 4 && std::string ((const char*) d + at + 8, 4) == "INFO")
            for (size_t sub = at + 12; sub + 8 <= at + 8 + length;)
            {
                const size_t n = u32 (sub + 4);
                if (sub + 8 + n > at + 8 + length)
                    break;
                // The text stops at the first zero byte or at the entry's length, whichever comes
                // first, so an entry without a terminator is not read past its end.
                info[std::string ((const char*) d + sub, 4)] =
                    std::string ((const char*) d + sub + 8, strnlen ((const char*) d + sub + 8, n));
                // Chunks start on even offsets, and the pad byte is not part of the stored length.
                // A text of 9 bytes takes 8 + 9 + 1 = 18 bytes; without the last term the next id
                // would be read one byte early. The outer loop steps in the same way.
                sub += 8 + n + (n & 1);
            }
        at += 8 + length + (length & 1);
    }
    return info;
}

// Onsets in seconds of every note mido reads from a MIDI file.
std::vector<double> midoOnsets (const juce::File& midi)
{
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("midi_notes.py");
    // Without the "ticks" argument the script reports times in seconds, which can be compared
    // directly with sample positions.
    const auto run = runTool ({ "/usr/bin/python3", script.getFullPathName(), midi.getFullPathName() });
    std::vector<double> onsets;
    std::istringstream in (run.output);
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream words (line);
        std::string word;
        int track = 0, channel = 0, pitch = 0;
        double on = 0.0;
        // Lines that begin with another word are skipped, and of a note line just the fields up to
        // the onset are read. If the script fails and prints no notes, the list is empty, which
        // the caller has to check.
        if (words >> word && word == "note" && words >> track >> channel >> pitch >> on)
            onsets.push_back (on);
    }
    // Sorted by time because the script's notes carry a track and the rendered events come in
    // playing order; the two lists are compared index by index.
    std::sort (onsets.begin(), onsets.end());
    return onsets;
}

// When no reader can be made, the buffer is empty and rate keeps the caller's value, so callers
// set rate first.
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::AudioBuffer<float> audio;
    // The reader takes over the released stream, and the true argument has the stream deleted if
    // the header cannot be read, so it does not leak on either path.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return audio;
    rate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// RMS of the channels' sum in windows of the given length.
std::vector<double> rmsEnvelope (const juce::AudioBuffer<float>& audio, int window)
{
    std::vector<double> env;
    // Windows do not overlap, and a last stretch shorter than one window is left out. With
    // 2205-sample windows, 5000 samples give two values and the final 590 samples count for
    // nothing.
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            double s = 0.0;
            // The channels are added before squaring, so the panning of a sound matters less than
            // it would in one channel alone, though opposite phases cancel.
            for (int c = 0; c < audio.getNumChannels(); ++c)
                s += audio.getSample (c, i);
            sum += s * s;
        }
        env.push_back (std::sqrt (sum / window));
    }
    return env;
}

// Pearson correlation over the length both lists share. Means and scale cancel out, so two
// envelopes of the same shape but different loudness still give 1.
double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min (a.size(), b.size());
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= (double) n;
    mb /= (double) n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant or empty list has no spread and would mean dividing by zero, so it gives 0.0,
    // which fails a check for a minimum correlation.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}
} // namespace

// Renders through a copy of Debian's TimGM6mb bank, driving the callback
// in a loop as an offline host does.
class WavRender : public cantabel::test::PlaybackHarness
{
protected:
    void SetUp() override
    {
        // The folder is made before the possible skip because TearDown runs after a skip too, and
        // deletes it.
        folder = cantabel::test::makeTempFolder ("cantabel-wav");
        if (!juce::File (debianBank).existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        const auto bank = folder.getChildFile ("bancos").getChildFile ("TimGM6mb.sf2");
        ASSERT_TRUE (bank.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (debianBank).copyFileTo (bank));
        ASSERT_TRUE (processor.sampler.loadSoundBank (bank.getFullPathName()));
        processor.setNonRealtime (true);
        prepare (44100.0, 512);
        // These tests start without a listener. One that looks at events stores &heard itself,
        // after its last call to prepare.
        processor.blockListener.store (nullptr);
        fillPiece (processor, note);
    }

    void TearDown() override
    {
        PlaybackHarness::TearDown();
        folder.deleteRecursively();
    }

    // Drives blocks until the render's message arrives; "" when it never does.
    juce::String finishRender()
    {
        juce::String text;
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        // Taking the result is tried first on each turn, so no block is run after the message has
        // arrived. Two minutes is the limit for a render that does not finish.
        while (!takeWavRenderResult (processor, text) && juce::Time::getMillisecondCounter() < until)
        {
            runBlock();
            // Once the job is no longer live, further blocks add nothing to the file and another
            // thread is closing it, so the loop sleeps briefly instead of spinning.
            if (processor.wavJobLive.load() == nullptr)
                juce::Thread::sleep (1);
        }
        return text;
    }

    juce::String renderTo (const juce::File& target, double tail = 0.5)
    {
        // A refused start returns at once with a text that matches neither the success nor the
        // failure message, instead of waiting two minutes for a result that will not come.
        if (!startWavRender (processor, target, tail))
            return "not started";
        return finishRender();
    }

    int64_t expectedSamples (double tail, double rate = 44100.0) const
    {
        // The tail is added in seconds and the total is cut to whole samples once: at 44100 Hz a
        // tail of 0.75 adds 33075 samples to the time of the last note's end. The rate has to be
        // the one the processor was prepared with.
        return (int64_t) ((tickToSeconds (processor.timeline, (double) pieceEndTick (processor)) + tail) * rate);
    }

    juce::File folder;
};

// What soxi, sox and a metadata reader see in a rendered file.
void expectDescribedFile (const juce::File& target, int64_t samples)
{
    const auto soxi = [&] (const char* option) {
        return juce::String (runTool ({ "soxi", option, target.getFullPathName() }).output).trim();
    };
    EXPECT_EQ (soxi ("-r"), "44100");
    EXPECT_EQ (soxi ("-c"), "2");
    EXPECT_EQ (soxi ("-b"), "16");
    // soxi counts samples per channel, so the stereo file is compared with the length in frames
    // and not with twice that.
    EXPECT_EQ (soxi ("-s").getLargeIntValue(), samples);

    const auto stat = runTool ({ "sox", target.getFullPathName(), "-n", "stat" });
    const auto rmsAt = stat.output.find ("RMS     amplitude:");
    ASSERT_NE (rmsAt, std::string::npos) << stat.output;
    // The label searched for is 18 characters long, so the number starts right after it, and stod
    // skips the blanks in between. The lower limit rules out a file of the right length that is
    // silent.
    EXPECT_GT (std::stod (stat.output.substr (rmsAt + 18)), 0.005) << stat.output;

    double rate = 0.0;
    const auto audio = readWav (target, rate);
    EXPECT_TRUE (cantabel::test::allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);

    const auto comment = trString ("Generado con Cantabel").toStdString();
    const auto info = riffInfo (target);
    // The count check keeps at() from throwing when an entry is absent; the comparison with ""
    // then fails with a readable message.
    EXPECT_EQ (info.count ("INAM") ? info.at ("INAM") : "", "Cantabel");
    EXPECT_EQ (info.count ("ICMT") ? info.at ("ICMT") : "", comment);
    // A second reader of the same two texts, used just where it is installed, so its absence does
    // not fail the render tests.
    if (toolExists ("/usr/bin/sndfile-metadata-get"))
    {
        const auto meta =
            runTool ({ "sndfile-metadata-get", "--str-title", "--str-comment", target.getFullPathName() });
        EXPECT_NE (meta.output.find ("Cantabel"), std::string::npos) << meta.output;
        EXPECT_NE (meta.output.find (comment), std::string::npos) << meta.output;
    }
}

TEST_F (WavRender, WritesAStereo16BitFileAtTheRateWithTitleAndComment)
{
    const auto target = folder.getChildFile ("orquesta.wav");
    ASSERT_EQ (renderTo (target, 0.75), trString ("Audio exportado: ") + target.getFullPathName());
    expectDescribedFile (target, expectedSamples (0.75));
}

// Runs the command-line renderer as a separate process on a saved copy of the piece. What it
// writes has to meet the same expectations as a render inside the processor, so the project file
// must carry everything the render depends on. The last argument is the tail in seconds, and must
// equal the one given to expectedSamples.
TEST_F (WavRender, TheToolRendersASavedProject)
{
    const auto project = folder.getChildFile ("obra.cantabelproj");
    ASSERT_TRUE (processor.saveProjectFile (project));
    const auto target = folder.getChildFile ("herramienta.wav");
    const auto run =
        runTool ({ CANTABEL_WAV_RENDER_TOOL, project.getFullPathName(),
                   folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName(), target.getFullPathName(), "1.5" });
    ASSERT_TRUE (run.ran);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    expectDescribedFile (target, expectedSamples (1.5));
}

TEST_F (WavRender, RendersTheSameBytesAtEveryHostBlockSize)
{
    std::vector<juce::MemoryBlock> files;
    for (const int blockSize : { 512, 64, 4096 })
    {
        // Preparing again for each size is followed by clearing the listener, as SetUp does.
        prepare (44100.0, blockSize);
        processor.blockListener.store (nullptr);
        const auto target = folder.getChildFile ("orquesta_" + juce::String (blockSize) + ".wav");
        ASSERT_TRUE (renderTo (target).startsWith (trString ("Audio exportado: "))) << blockSize;
        files.emplace_back();
        ASSERT_TRUE (target.loadFileAsData (files.back()));
    }
    // Equal files prove little if they are empty, so the first must be larger than a plain 44-byte
    // WAV header.
    EXPECT_GT (files[0].getSize(), 44u);
    EXPECT_TRUE (files[0] == files[1]) << "64-sample blocks";
    EXPECT_TRUE (files[0] == files[2]) << "4096-sample blocks";
}

TEST_F (WavRender, ThreadsSharingThePartsRenderTheSameBytesAsOne)
{
    // Every part sounds, with note-ons of many parts in one block, vibrato
    // and tremolo, level curves and bends, so each block's parts draw
    // their phases and ramp their levels side by side.
    for (int part = 0; part < partCount; ++part)
        for (int bar = 0; bar < 4; ++bar)
        {
            // Parts with the same remainder by 6 start together: 5, 11 and 17 all begin 600 ticks
            // into each bar. The new notes are appended behind those of fillPiece, so the lists of
            // parts 8, 10, 11 and 25 are not in order of start time.
            const int t = bar * 1440 + (part % 6) * 120;
            processor.parts[(size_t) part].push_back (note (48 + part % 24, t, 600 + part * 10, part, 60 + part));
            if (part % 5 == 0)
                processor.partControllers[(size_t) part].push_back ({ t + 240, 11, 40 + part, part });
            // Parts divisible by both 5 and 7, such as 0 and 35, get this bend at t + 60 after the
            // level at t + 240, so their controller lists are out of time order as well.
            if (part % 7 == 0)
                processor.partControllers[(size_t) part].push_back (
                    { t + 60, ControllerEvent::pitchBendController, 70, part });
        }

    const auto made = folder.getChildFile ("bancos/hecho.sf2");
    ASSERT_TRUE (made.replaceWithData (cantabel::test::Sf2Builder::simple (4000).build().getData(),
                                       cantabel::test::Sf2Builder::simple (4000).build().getSize()));
    const juce::StringArray banks{ folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName(),
                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2", made.getFullPathName() };
    for (const auto& bank : banks)
    {
        // The larger bank is optional. The copied one and the one built here are present, so at
        // least two banks are rendered.
        if (!juce::File (bank).existsAsFile())
            continue;
        ASSERT_TRUE (processor.sampler.loadSoundBank (bank)) << bank;
        // Presets and articulations are set after each load, so every bank is rendered with the
        // same choices: by remainder of 3, vibrato, tremolo or plain.
        processor.sampler.setDefaultPartPresets();
        for (int part = 0; part < partCount; ++part)
            processor.sampler.setPartArticulation (part, part % 3 == 0   ? articulationVibrato
                                                         : part % 3 == 1 ? articulationTremolo
                                                                         : 0);
        std::vector<juce::MemoryBlock> files;
        // The second render with one thread shows that the one with four leaves nothing behind
        // that changes later output. It writes over hilos_1.wav, which does no harm because the
        // first file's bytes are already in memory.
        for (const int threads : { 1, 4, 1 })
        {
            processor.sampler.renderThreads.store (threads);
            const auto target = folder.getChildFile ("hilos_" + juce::String (threads) + ".wav");
            ASSERT_TRUE (renderTo (target).startsWith (trString ("Audio exportado: "))) << bank << " " << threads;
            files.emplace_back();
            ASSERT_TRUE (target.loadFileAsData (files.back()));
        }
        // Still 4 although the last render asked for one: the count is of threads started, not of
        // threads in use.
        EXPECT_EQ (processor.sampler.startedRenderThreads(), 4);
        EXPECT_GT (files[0].getSize(), 44u) << bank;
        EXPECT_TRUE (files[0] == files[1]) << bank << ": four threads";
        EXPECT_TRUE (files[0] == files[2]) << bank << ": one thread after four";
    }
}

TEST_F (WavRender, NotesStartWhereTheMidiFileTimesThemAcrossTempoChangeAndRitardando)
{
    ASSERT_TRUE (exportOrchestraMidi (processor));
    const auto onsets = midoOnsets (juce::File (processor.lastOrchestraMidiFile));
    ASSERT_FALSE (onsets.empty());

    // The listener goes in after the export and before the render, so heard collects the events of
    // the render.
    processor.blockListener.store (&heard);
    ASSERT_TRUE (renderTo (folder.getChildFile ("orquesta.wav")).isNotEmpty());
    std::vector<double> rendered;
    for (const auto& e : heard.where ([] (const HeardEvent& e) { return e.isNoteOn(); }))
        rendered.push_back ((double) e.sample / 44100.0);
    std::sort (rendered.begin(), rendered.end());

    // The sizes must match before pairing by index, since one extra or lost note would shift every
    // later pair.
    ASSERT_EQ (rendered.size(), onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR (rendered[i], onsets[i], 0.005) << "note " << i;
    // The last bars really are slower than the first: the test spans both.
    EXPECT_GT (onsets.back(), 5.0);
}

TEST_F (WavRender, FollowsFluidSynthsEnvelopeOfTheSameMidiFile)
{
    if (!toolExists ("/usr/bin/fluidsynth"))
        GTEST_SKIP() << "fluidsynth is not installed";
    ASSERT_TRUE (exportOrchestraMidi (processor));
    const auto reference = folder.getChildFile ("fluidsynth.wav");
    // The two zeros turn off fluidsynth's reverb and chorus, and the sampler's reverb is set to 0
    // below, so that neither envelope is smeared by a room the other lacks.
    const auto fluid = runTool ({ "fluidsynth", "-ni", "-q", "-r", "44100", "-R", "0", "-C", "0", "-F",
                                  reference.getFullPathName(), debianBank, processor.lastOrchestraMidiFile });
    ASSERT_TRUE (reference.existsAsFile()) << fluid.output;

    processor.sampler.reverbMix = 0.0f;
    const auto target = folder.getChildFile ("orquesta.wav");
    ASSERT_TRUE (renderTo (target).isNotEmpty());

    double ourRate = 0.0, theirRate = 0.0;
    const auto ours = readWav (target, ourRate);
    const auto theirs = readWav (reference, theirRate);
    ASSERT_EQ (ourRate, theirRate);
    const int window = (int) (0.05 * ourRate);
    // Windows of 0.05 s hold 2205 samples. Two synthesizers do not give equal samples, so the
    // shapes of their loudness are compared, with 0.6 as the lower limit.
    EXPECT_GT (correlation (rmsEnvelope (ours, window), rmsEnvelope (theirs, window)), 0.6);
}

// 49152 Hz at 120 bpm and 480 ticks: a 512-sample chunk spans exactly 10 ticks.
TEST_F (WavRender, ChunksPlaceAndOrderTheirEventsAsTheTableSays)
{
    prepare (49152.0, 512);
    // With the timeline emptied, the tempo set next governs the whole piece, and the tick
    // arithmetic of the table holds from start to end.
    processor.timeline = {};
    processor.tempo = 120;
    processor.parts.assign (partCount, {});
    processor.partControllers.assign (partCount, {});
    processor.parts[0] = { note (60, 0, 20, 0), note (62, 20, 20, 0) };
    processor.partControllers[0] = { { 20, 11, 100, 0 },
                                     { 40, ControllerEvent::pitchBendController, 70, 0 },
                                     { 40, 1, 300, 0 } };
    processor.parts[1] = { note (64, 9, 30, 1) };
    processor.parts[2] = { note (65, 10, 30, 2) };
    processor.parts[3] = { note (0, 30, 10, 3, 0) };
    processor.parts[4] = { note (67, 30, 10, 4, 200) };
    processor.parts[5] = { note (70, 30, 0, 5) };
    processor.parts[25] = { note (99, 30, 10, 25), note (41, 40, 10, 25) };
    processor.parts[40] = { note (60, 50, 10, 40) };
    processor.blockListener.store (&heard);
    ASSERT_TRUE (renderTo (folder.getChildFile ("tabla.wav"), 0.0).isNotEmpty());
    // The loaded bank's drum keys for the snare's plain stroke and accent.
    const auto sounds = processor.percussionSounds();
    // The drum keys are asked of the loaded bank instead of written as numbers, so the rows for
    // the snare do not depend on one bank's layout.
    const int snarePlain = sounds.notes[1][0], snareAccent = sounds.notes[1][1];

    struct Row
    {
        const char* what;
        int block, offset, status, data1, data2;
    };
    // One tick is 49152 / 960 = 51.2 samples. Tick 9 falls at 460.8, cut to offset 460 of block 0,
    // and tick 10 at exactly 512, which is offset 0 of block 1. The note of no length at tick 30
    // ends at tick 31: 1587.2 - 3 * 512 = 51.2, so offset 51 of block 3. The low digit of the
    // status is the part's channel counted from 0.
    const Row rows[] = {
        { "first note", 0, 0, 0x90, 60, 90 },
        { "tick 9 lands inside the first chunk", 0, 460, 0x91, 64, 90 },
        { "the chunk's end tick opens the next chunk", 1, 0, 0x92, 65, 90 },
        { "note-off first at one sample", 2, 0, 0x80, 60, 0 },
        { "then the controller", 2, 0, 0xb0, 11, 100 },
        { "then the note-on", 2, 0, 0x90, 62, 90 },
        { "pitch 0 sounds at 1, velocity 0 at 1", 3, 0, 0x93, 1, 1 },
        { "velocity 200 sounds at 127", 3, 0, 0x94, 67, 127 },
        { "a note of no length starts", 3, 0, 0x95, 70, 90 },
        { "and ends one tick later", 3, 51, 0x85, 70, 0 },
        { "unmapped percussion plays technique 0", 3, 0, 0x9f, snarePlain, 90 },
        { "intonation goes out as controller 85", 4, 0, 0xb0, 85, 70 },
        { "controller values are clamped", 4, 0, 0xb0, 1, 127 },
        { "the snare's accent sounds the sampler's accent", 4, 0, 0x9f, snareAccent, 90 },
        { "parts past 15 share channel 16", 5, 0, 0x9f, 60, 90 },
    };
    for (const auto& row : rows)
    {
        const auto found = heard.where (
            [&] (const HeardEvent& e)
            {
                return e.block == row.block && e.offset == row.offset && e.status == row.status &&
                       e.data1 == row.data1 && e.data2 == row.data2;
            });
        // Exactly one match is required, so an event sent twice fails just as a missing one does.
        EXPECT_EQ (found.size(), 1u) << row.what;
    }

    // The rows prove that the events exist but not their order. At tick 20 a note ends, a
    // controller changes and a note starts, all at one sample, and this checks the order in which
    // they arrive.
    const auto chunk2 = heard.inBlock (2);
    ASSERT_GE (chunk2.size(), 3u);
    EXPECT_TRUE (chunk2[0].isNoteOff());
    EXPECT_TRUE (chunk2[1].isController (11));
    EXPECT_TRUE (chunk2[2].isNoteOn());
    EXPECT_TRUE (heard.partListMatched);
}

// Follows one render through its states: running, closing, finished and collected. Progress must
// rise from 0 to 1 while blocks are processed, read 0 while the file is closing, read 1 when the
// result is waiting, and return to 0 once it is taken. A new start is refused both while running
// and while closing.
TEST_F (WavRender, ProgressFollowsTheRenderAndNoRenderStartsWhileOneCloses)
{
    const auto target = folder.getChildFile ("orquesta.wav");
    EXPECT_EQ (wavRenderProgress (processor), 0.0);
    ASSERT_TRUE (startWavRender (processor, target, 0.0));
    EXPECT_EQ (wavRenderProgress (processor), 0.0);
    EXPECT_FALSE (startWavRender (processor, target, 0.0)) << "a render is running";

    double last = 0.0;
    int rises = 0;
    while (processor.wavJobLive.load() != nullptr)
    {
        // Holding the lock keeps the closing thread from finishing.
        const juce::ScopedLock sl (processor.exportLock);
        // The lock is held across the block and the checks after it. When this block ends the
        // render, the closing state therefore lasts until the checks are done. JUCE's lock is
        // re-entrant, so calls on this thread may take it again.
        runBlock();
        const double now = wavRenderProgress (processor);
        if (processor.wavJobLive.load() == nullptr)
        {
            // This branch leaves before last is updated, so last keeps the final reading taken
            // while the job was live.
            EXPECT_EQ (now, 0.0) << "closing";
            EXPECT_FALSE (startWavRender (processor, target, 0.0)) << "the file is closing";
            juce::String text;
            EXPECT_FALSE (takeWavRenderResult (processor, text));
            break;
        }
        EXPECT_GE (now, last);
        rises += now > last ? 1 : 0;
        last = now;
    }
    // Rules out a progress that jumps from 0 to 1 in a few steps and would still pass the check
    // for not falling.
    EXPECT_GT (rises, 100);
    EXPECT_DOUBLE_EQ (last, 1.0);

    ASSERT_TRUE (runUntil ([this] { return processor.wavFinished.load(); }));
    EXPECT_EQ (wavRenderProgress (processor), 1.0);
    // Read twice to show that asking for the progress does not use up the finished state; taking
    // the result does.
    EXPECT_EQ (wavRenderProgress (processor), 1.0);
    juce::String text;
    ASSERT_TRUE (takeWavRenderResult (processor, text));
    EXPECT_EQ (text, trString ("Audio exportado: ") + target.getFullPathName());
    EXPECT_FALSE (takeWavRenderResult (processor, text));
    EXPECT_EQ (wavRenderProgress (processor), 0.0);

    // A finished render leaves the way free for the next one.
    EXPECT_EQ (renderTo (target), trString ("Audio exportado: ") + target.getFullPathName());
}

// Each case takes away one condition of a render that could otherwise start. The refusal must come
// before any file is opened for writing, so an earlier file keeps its content, no folder is
// created and no temporary is left.
TEST_F (WavRender, RefusesToStartWithoutTouchingAnyFile)
{
    const auto earlier = folder.getChildFile ("orquesta.wav");
    ASSERT_TRUE (earlier.replaceWithText ("earlier render"));
    struct Case
    {
        const char* what;
        std::function<void (CantabelProcessor&)> setUp;
        juce::File target;
    };
    const Case cases[] = {
        { "no part lists", [] (CantabelProcessor& p) { p.parts.clear(); }, earlier },
        { "every part empty", [] (CantabelProcessor& p) { p.parts.assign (partCount, {}); }, earlier },
        { "no bank", [] (CantabelProcessor& p) { p.sampler.installBank (nullptr); }, earlier },
        { "no sample rate", [] (CantabelProcessor& p) { p.sampleRate = 0.0; }, earlier },
        { "a folder that does not exist", [] (CantabelProcessor&) {},
          folder.getChildFile ("no/such/folder/orquesta.wav") },
        { "a folder in the file's place", [] (CantabelProcessor&) {}, folder },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case keeps one case's damage from causing the refusal in the
        // next.
        CantabelProcessor p;
        p.sampler.loadSoundBank (folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName());
        p.prepareToPlay (44100.0, 512);
        fillPiece (p, note);
        // Runs after the bank, the sample rate and the piece are in place, so that nothing later
        // restores what the case removed.
        c.setUp (p);
        EXPECT_FALSE (startWavRender (p, c.target, 3.0)) << c.what;
        EXPECT_EQ (p.wavJobLive.load(), nullptr) << c.what;
        EXPECT_EQ (wavRenderProgress (p), 0.0) << c.what;
    }
    EXPECT_EQ (earlier.loadFileAsString(), "earlier render");
    EXPECT_FALSE (folder.getChildFile ("no").exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "bank folder and earlier file";
}

TEST_F (WavRender, AFullDiskEndsWithTheFailureText)
{
    if (!juce::File ("/dev/full").exists())
        GTEST_SKIP() << "no /dev/full";
    // On Linux /dev/full can be opened but every write to it reports a full disk. The render
    // therefore starts, and the error has to travel from the writing to the final message.
    EXPECT_EQ (renderTo (juce::File ("/dev/full")), trString ("No se pudo escribir el WAV: ") + "/dev/full");
}

TEST_F (WavRender, CancellingKeepsTheEarlierFileAndLeavesNoTemporary)
{
    const auto target = folder.getChildFile ("orquesta.wav");
    ASSERT_TRUE (target.replaceWithText ("earlier render"));
    ASSERT_TRUE (startWavRender (processor, target, 0.0));
    // Fifty blocks of 512 are 25600 samples, about 0.58 s, so the cancel comes well inside the
    // piece.
    runBlocks (50);
    cancelWavRender (processor);
    // The job is no longer live as soon as the cancel returns, but its message still has to be
    // collected, which finishRender does.
    EXPECT_EQ (processor.wavJobLive.load(), nullptr);
    EXPECT_EQ (finishRender(), trString ("Render cancelado"));
    EXPECT_EQ (target.loadFileAsString(), "earlier render");
    // Counts files directly in the folder, so the bank in its subfolder is left out and the
    // earlier file is the one expected.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A processor destroyed in mid-render closes and drops its file too.
    {
        CantabelProcessor other;
        other.sampler.loadSoundBank (folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName());
        other.prepareToPlay (44100.0, 512);
        fillPiece (other, note);
        // Nobody cancels this render or collects its result. The end of the scope destroys the
        // processor, and the checks right after it need the temporary file to be gone by then.
        ASSERT_TRUE (startWavRender (other, target, 0.0));
        juce::MidiBuffer midi;
        for (int i = 0; i < 50; ++i)
            other.processBlock (buffer, midi);
    }
    EXPECT_EQ (target.loadFileAsString(), "earlier render");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (WavRender, AudioThreadDoesNotAllocateWhileRendering)
{
    if (!cantabel::test::AllocationProbe::available())
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";
    ASSERT_TRUE (startWavRender (processor, folder.getChildFile ("orquesta.wav"), 0.5));
    long counted = 0;
    int blocks = 0;
    // The cap on blocks ends the loop if the render does not. The block in which the job stops
    // being live is measured too, since the condition is tested before the next one.
    for (; processor.wavJobLive.load() != nullptr && blocks < 100000; ++blocks)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
        // The probe is created after the MIDI buffer is filled, because adding an event may
        // allocate and that is not the processor's doing. The live note in each block has the
        // playing path measured along with the render.
        const cantabel::test::AllocationProbe probe;
        processor.processBlock (buffer, midi);
        counted += probe.count();
    }
    // Even at 120 bpm throughout, 5720 ticks and the 0.5 s tail make about 284812 samples, or 556
    // blocks of 512; the slower bars add more. Fewer blocks would mean that the measurement
    // covered just part of a render.
    EXPECT_GT (blocks, 500);
    EXPECT_EQ (counted, 0);
    EXPECT_TRUE (finishRender().isNotEmpty());
}

TEST_F (WavRender, WithoutADeviceAWorkerRendersTheSameBytesAndCanBeCancelled)
{
    const auto driven = folder.getChildFile ("con_dispositivo.wav");
    ASSERT_TRUE (renderTo (driven, 1.0).startsWith (trString ("Audio exportado: ")));
    juce::MemoryBlock drivenBytes;
    ASSERT_TRUE (driven.loadFileAsData (drivenBytes));

    const auto bank = folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName();
    // Unlike finishRender, this processes no blocks: the worker has to move the render on by
    // itself while this thread polls. The progress list may be null when the caller does not need
    // it.
    const auto takeResult = [] (CantabelProcessor& p, std::vector<double>* progress)
    {
        juce::String text;
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (!takeWavRenderResult (p, text) && juce::Time::getMillisecondCounter() < until)
        {
            if (progress != nullptr)
                progress->push_back (wavRenderProgress (p));
            juce::Thread::sleep (1);
        }
        return text;
    };

    // A processor no device ever prepared, as in a machine without a sound card.
    {
        CantabelProcessor alone;
        ASSERT_TRUE (alone.sampler.loadSoundBank (bank));
        fillPiece (alone, note);
        ASSERT_FALSE (alone.audioDeviceRunning());
        const auto target = folder.getChildFile ("sin_dispositivo.wav");
        // Starting a render only sets it up. With no device to ask for blocks, the worker begun by
        // the next call does the rendering, and a second worker on the same job is refused.
        ASSERT_TRUE (startWavRender (alone, target, 1.0));
        ASSERT_TRUE (renderWavWithoutDevice (alone));
        EXPECT_FALSE (renderWavWithoutDevice (alone)) << "one worker at a time";
        std::vector<double> progress;
        EXPECT_EQ (takeResult (alone, &progress), trString ("Audio exportado: ") + target.getFullPathName());
        EXPECT_TRUE (std::any_of (progress.begin(), progress.end(), [] (double v) { return v > 0.0 && v < 1.0; }))
            << "the bar moves";
        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.loadFileAsData (bytes));
        // The two renders share bank, piece and tail, so the bytes can differ only through the way
        // the render is driven.
        EXPECT_TRUE (bytes == drivenBytes) << "same bytes as the device-driven render";
        expectDescribedFile (target, expectedSamples (1.0));
    }

    // A device that was closed, and a render cancelled half-way.
    {
        CantabelProcessor closed;
        ASSERT_TRUE (closed.sampler.loadSoundBank (bank));
        closed.prepareToPlay (44100.0, 512);
        closed.releaseResources();
        fillPiece (closed, note);
        ASSERT_FALSE (closed.audioDeviceRunning());
        const auto target = folder.getChildFile ("cancelado.wav");
        ASSERT_TRUE (target.replaceWithText ("earlier render"));
        // The 30 s tail makes the render long, so that it is still running when the cancel comes.
        ASSERT_TRUE (startWavRender (closed, target, 30.0));
        ASSERT_TRUE (renderWavWithoutDevice (closed));
        const auto until = juce::Time::getMillisecondCounter() + 30000;
        // Waits for 5 percent so that the worker is known to be rendering before it is cancelled,
        // with a limit of 30 s if the progress does not move.
        while (wavRenderProgress (closed) < 0.05 && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (1);
        cancelWavRender (closed);
        EXPECT_EQ (takeResult (closed, nullptr), trString ("Render cancelado"));
        EXPECT_EQ (target.loadFileAsString(), "earlier render");
    }
}

// The optional last argument receives the reason for a refusal. The conditions are broken one at a
// time, so the expected text can come from just one cause.
TEST_F (WavRender, ARefusedRenderSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<void (CantabelProcessor&)> setUp;
        const char* reason;
    };
    const Case cases[] = {
        { "no notes", [] (CantabelProcessor& p) { p.parts.assign (partCount, {}); }, "no hay notas: pulsa Generar" },
        { "no bank", [] (CantabelProcessor& p) { p.sampler.installBank (nullptr); }, "no hay banco de sonido cargado" },
        { "no sample rate", [] (CantabelProcessor& p) { p.sampleRate = 0.0; }, "no hay frecuencia de muestreo" },
    };
    for (const auto& c : cases)
    {
        CantabelProcessor p;
        p.sampler.loadSoundBank (folder.getChildFile ("bancos/TimGM6mb.sf2").getFullPathName());
        fillPiece (p, note);
        c.setUp (p);
        juce::String why;
        EXPECT_FALSE (startWavRender (p, folder.getChildFile ("x.wav"), 3.0, &why)) << c.what;
        EXPECT_EQ (why, trString (c.reason)) << c.what;
    }
    juce::String why;
    EXPECT_FALSE (startWavRender (processor, folder, 3.0, &why));
    EXPECT_EQ (why, trString ("no se puede escribir el archivo"));
    ASSERT_TRUE (startWavRender (processor, folder.getChildFile ("y.wav"), 0.0));
    // The target is a different file, which shows that the limit is one render per processor and
    // not one per file.
    EXPECT_FALSE (startWavRender (processor, folder.getChildFile ("z.wav"), 0.0, &why));
    EXPECT_EQ (why, trString ("ya hay un render en marcha"));
    // The render started for the last check is cancelled and its message collected, so it does not
    // outlast the test.
    cancelWavRender (processor);
    finishRender();
}
