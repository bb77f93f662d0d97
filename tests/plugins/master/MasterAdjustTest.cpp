// "Ajustar al destino" on real music: a small orchestral MIDI file made here,
// rendered by fluidsynth with Debian's GM bank, played into the Master at
// levels over and under the target, adjusted once and played again; the
// second pass is judged by libebur128.
#include "MasterTestSupport.h"
#include "plugins/master/MasterTexts.h"
#include "plugins/master/TargetGain.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using namespace cantabel::test;

// The rendering needs this sound bank, and the test is skipped when the file is absent.
const juce::File bank ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Measures integrated loudness in LUFS with libebur128, apart from the plugin's own meter, so the
// final judgement does not rest on the code under test. It expects two channels of equal length at
// 48 kHz.
double integratedOf (const Signal& s)
{
    auto* st = ebur128_init (2, 48000, EBUR128_MODE_I);
    std::vector<float> interleaved (s[0].size() * 2);
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        interleaved[i * 2] = s[0][i];
        interleaved[i * 2 + 1] = s[1][i];
    }
    // The count is in frames, not single samples: a frame holds one left and one right value, so
    // it is half the length of the interleaved vector.
    ebur128_add_frames_float (st, interleaved.data(), s[0].size());
    double lufs = 0.0;
    ebur128_loudness_global (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
}

// Twenty bars at 120 BPM: strings, horns, trumpets, timpani and a flute line,
// from piano to a fortissimo tutti with accented chords and back.
juce::MidiFile orchestralPiece()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    // A bar is 1920 ticks. No tempo event is written, so the MIDI default of 120 BPM applies and
    // twenty bars last 40 s.
    const int bars = 20, barTicks = 4 * 480;
    // One chord per bar, repeating every four bars. The voices pick notes by index, so each row
    // needs its four entries.
    const int chords[4][4] = { { 48, 55, 64, 72 }, { 45, 57, 64, 69 }, { 41, 53, 60, 69 }, { 43, 55, 62, 71 } };
    auto velocityAt = [] (int bar)
    {
        // One velocity per bar, so the table needs as many entries as there are bars. The values
        // also decide which voices play, through the thresholds below.
        const double shape[] = {
            35, 40, 50, 60, 70, 85, 100, 115, 124, 127, 127, 124, 110, 95, 80, 70, 60, 50, 42, 35
        };
        return (int) shape[bar];
    };
    struct Voice
    {
        int channel, program;
    };
    // Channels count from 0 here and get 1 added for JUCE, which counts from 1. Channel 9 thus
    // becomes MIDI channel 10, the percussion channel of General MIDI, and gets no program change.
    const Voice voices[] = { { 0, 48 }, { 1, 60 }, { 2, 56 }, { 3, 73 }, { 9, 0 } };
    for (const auto& v : voices)
    {
        juce::MidiMessageSequence track;
        if (v.channel != 9)
            track.addEvent (juce::MidiMessage::programChange (v.channel + 1, v.program), 0);
        for (int bar = 0; bar < bars; ++bar)
        {
            const int start = bar * barTicks;
            const auto& chord = chords[bar % 4];
            const int vel = velocityAt (bar);
            auto note = [&] (int pitch, int on, int length, int velocity)
            {
                // The lower limit is 1 because a note-on with velocity 0 means note-off in MIDI.
                const auto velocityByte = (juce::uint8) std::clamp (velocity, 1, 127);
                track.addEvent (juce::MidiMessage::noteOn (v.channel + 1, pitch, velocityByte), on);
                track.addEvent (juce::MidiMessage::noteOff (v.channel + 1, pitch), on + length);
            };
            // The strings stop ten ticks before the bar line, so a pitch shared by two chords,
            // such as 64 in the first two, is released before it starts again. The thresholds
            // bring in the horns for bars 3 to 16, the timpani for bars 5 to 13 and the trumpets
            // for bars 6 to 12, which makes the tutti louder by more than velocity.
            if (v.channel == 0)
                for (int p : chord)
                    note (p, start, barTicks - 10, vel);
            else if (v.channel == 1 && vel >= 60)
                for (int p : { chord[1], chord[2] })
                    note (p, start, barTicks / 2 - 10, vel);
            else if (v.channel == 2 && vel >= 100)
                for (int beat = 0; beat < 4; ++beat)
                    note (chord[2] + 12, start + beat * 480, 300, vel - (beat % 2) * 15);
            else if (v.channel == 3)
                for (int eighth = 0; eighth < 8; ++eighth)
                    note (chord[(eighth + bar) % 4] + 24, start + eighth * 240, 220, vel - 10);
            else if (v.channel == 9 && vel >= 85)
                for (int beat = 0; beat < 4; ++beat)
                    note (47, start + beat * 480, 200, beat == 0 ? 127 : vel);
        }
        track.updateMatchedPairs();
        file.addTrack (track);
    }
    return file;
}

// The piece as fluidsynth plays it at 48 kHz, stereo; empty when it cannot.
Signal renderedPiece()
{
    const juce::TemporaryFile midiFile (".mid"), wavFile (".wav");
    {
        // The inner block closes the stream before fluidsynth starts, so the MIDI file is complete
        // on disk when it is read.
        juce::FileOutputStream out (midiFile.getFile());
        if (!out.openedOk() || !orchestralPiece().writeTo (out))
            return {};
    }
    juce::ChildProcess fluid;
    // The options turn off MIDI input and the command shell, so fluidsynth renders to the file and
    // exits by itself. A run longer than 120 s counts as a failure.
    if (!fluid.start (juce::StringArray{ "/usr/bin/fluidsynth", "-n", "-i", "-q", "-r", "48000", "-F",
                                         wavFile.getFile().getFullPathName(), bank.getFullPathName(),
                                         midiFile.getFile().getFullPathName() }) ||
        !fluid.waitForProcessToFinish (120000))
        return {};
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile.getFile()));
    // The piece lasts about 40 s, so fewer than 480000 samples at 48 kHz mean the rendering
    // failed.
    if (reader == nullptr || reader->lengthInSamples < 48000 * 10)
        return {};
    juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&all, 0, (int) reader->lengthInSamples, 0, true, true);
    Signal s (2, std::vector<float> ((size_t) all.getNumSamples()));
    // A mono file would have its one channel copied to both sides.
    for (int c = 0; c < 2; ++c)
        std::copy_n (all.getReadPointer (std::min (c, all.getNumChannels() - 1)), all.getNumSamples(),
                     s[(size_t) c].begin());
    return s;
}

// Brings the signal to the wanted integrated loudness with one gain for both channels. Music at
// -16 LUFS wanted at -10 gets +6 dB, a factor of about 1.995. Samples may go beyond 1.0, since
// nothing is clipped here.
Signal scaledTo (const Signal& s, double lufs)
{
    const double g = std::pow (10.0, (lufs - integratedOf (s)) / 20.0);
    Signal out (s);
    for (auto& channel : out)
        for (auto& x : channel)
            x = (float) (x * g);
    return out;
}

// One play-through under a playing transport, then a stopped block.
Signal playOnce (MasterProcessor& p, HostTransport& head, const Signal& s)
{
    head.playing = true;
    head.quarters = 0.0;
    auto out = runThrough (p, s, 512, &head);
    // The pass is closed by a block with the transport stopped. Its output is dropped, so the
    // returned signal holds the music alone.
    head.playing = false;
    runThrough (p, stereoOf (std::vector<float> (512, 0.0f)), 512, &head);
    return out;
}
} // namespace

TEST (MasterAdjust, OneAdjustLandsOnTheTargetWithRenderedMusic)
{
    if (!juce::File ("/usr/bin/fluidsynth").existsAsFile() || !bank.existsAsFile())
        GTEST_SKIP() << "fluidsynth or TimGM6mb.sf2 missing";
    // Rendered once and then scaled for each case, so the cases differ in level and target but not
    // in content.
    const auto piece = renderedPiece();
    ASSERT_FALSE (piece.empty());

    struct Case
    {
        // The integrated loudness, in LUFS, that the music is scaled to before it enters the
        // Master.
        double input;
        int targetIndex;
    };
    // Rows of the target table: 0 is -14, 1 is -16, 3 is -23 LUFS.
    const Case cases[] = { { -10.0, 3 }, { -10.0, 1 }, { -10.0, 0 }, { -14.0, 3 }, { -14.0, 1 },
                           { -18.0, 3 }, { -8.0, 3 },  { -18.0, 0 }, { -23.0, 1 } };
    for (const auto& c : cases)
    {
        const double target = loudnessTarget (c.targetIndex);
        SCOPED_TRACE (juce::String (c.input) + " LUFS into " + juce::String (target));
        const auto input = scaledTo (piece, c.input);
        // A new processor per case keeps the gain found in one case out of the next.
        MasterProcessor p;
        HostTransport head;
        // The target is set and announced before playback starts, so the settings stay the same
        // through the first pass.
        p.targetIndex.exchange (c.targetIndex);
        p.bumpSettings();
        prepareMaster (p, 48000.0, 512);
        p.setPlayHead (&head);
        const auto first = playOnce (p, head, input);
        const auto pass = readLastPass (p);
        // The forecast at the pass's own gain is the pass.
        EXPECT_NEAR (forecastOutputLoudness (pass, 0.0, -1.0), pass.integratedOutput, 1e-9);
        // The plain difference rounded to a tenth of a dB, so 3.14 becomes 3.1. It is worked out
        // from the first pass, before the adjustment changes the gain.
        const double simple =
            std::round (neededGain (pass.integratedOutput, pass.integratedPreLimiter, target) * 10.0) / 10.0;
        const auto text = adjustToTarget (p);
        // This prefix marks a message that reports a new gain; a refusal has another text.
        ASSERT_TRUE (text.startsWith ("Ganancia: ")) << text;
        const auto second = playOnce (p, head, input);
        const double landed = integratedOf (second);
        std::printf ("%6.1f LUFS into %6.1f: first pass %6.2f, gain %5.1f dB, after one adjust %6.2f LUFS\n", c.input,
                     target, integratedOf (first), p.gain.load(), landed);
        // Seven cases start above their target and must land within 0.5 LU of it. The two below
        // it, -18 into -14 and -23 into -16, are checked by their gain and not by where they land.
        if (c.input > target)
            EXPECT_NEAR (landed, target, 0.5);
        else // under the target the gain is the plain difference, as before
            EXPECT_FLOAT_EQ (p.gain.load(), (float) simple);
    }
}
