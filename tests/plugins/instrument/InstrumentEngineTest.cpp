/*
 * Checks the instrument by measuring the audio it renders. One test plays the same flute notes
 * from the same SoundFont through this processor and through fluidsynth, then compares note starts
 * and pitches, plain and moved an octave each way. The other builds SoundFonts around a sample of
 * constant level, so that the output traces the volume envelope, and times its attack and release.
 * Both go through render, which cuts a timed MIDI sequence into blocks, and the measuring helpers
 * read channel 0 at the shared 48 kHz rate.
 */
#include "TestSupport.h"
#include "sound/FluidsynthRender.h"
#include "sound/Sf2Builder.h"
#include "sound/SignalMeasures.h"

#include "plugins/instrument/InstrumentTexts.h"
#include "plugins/instrument/TembrelAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using mirelune::TembrelAudioProcessor;
using namespace cantabel::test;

const char* const timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int rate = 48000;

std::unique_ptr<TembrelAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TembrelAudioProcessor>();
    p->defaultBankSearch = [] { return juce::File(); };
    return p;
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host
// interface expects. The id must exist, as the pointer is used unchecked.
void setParameter (TembrelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Plays a sequence timed in seconds through the instrument at 48 kHz.
juce::AudioBuffer<float> render (TembrelAudioProcessor& p, const juce::MidiMessageSequence& events, double seconds)
{
    constexpr int block = 512;
    p.prepareToPlay (rate, block);
    // Rounded down to whole blocks: 6 s is 288000 samples, or 562.5 blocks, so 287744 are
    // rendered.
    const int total = (int) (seconds * rate) / block * block;
    // Read from the processor, so a caller that wants mono must set the bus layout before calling
    // render.
    const int channels = p.getTotalNumOutputChannels();
    juce::AudioBuffer<float> recording (channels, total);
    juce::AudioBuffer<float> buffer (channels, block);
    int written = 0, next = 0;
    while (written < total)
    {
        juce::MidiBuffer midi;
        // next carries on from block to block, so the events must be in time order. One at 0.5 s
        // is sample 24000; it falls in the block starting at 23552 and gets offset 448. Events
        // past the last block are never sent.
        for (; next < events.getNumEvents(); ++next)
        {
            const int at = (int) std::lround (events.getEventPointer (next)->message.getTimeStamp() * rate);
            if (at >= written + block)
                break;
            midi.addEvent (events.getEventPointer (next)->message, juce::jmax (0, at - written));
        }
        p.processBlock (buffer, midi);
        // appendBlock also moves written forward, which is what ends the loop.
        appendBlock (recording, written, buffer);
    }
    return recording;
}

// The frequency of the strongest partial within 80 cents of the guess:
// the windowed spectrum scanned cent by cent, then refined.
double partialFrequency (const juce::AudioBuffer<float>& b, int start, int length, double guess)
{
    const float* x = b.getReadPointer (0, start);
    // Power at any single frequency, under a Hann window. Plain FFT bins would be too coarse:
    // 16000 samples give 3 Hz steps, about 39 cents at 131 Hz, while the test allows 5. The phase
    // is turned by one multiplication per sample instead of a fresh sine and cosine.
    const auto power = [&] (double hz)
    {
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        std::complex<double> phase (1.0, 0.0), sum (0.0, 0.0);
        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
            sum += (double) x[i] * w * phase;
            phase *= step;
        }
        return std::norm (sum);
    };
    const auto at = [&] (double cents) { return guess * std::pow (2.0, cents / 1200.0); };
    double best = 0.0, bestPower = -1.0;
    for (double c = -80.0; c <= 80.0; c += 1.0)
        if (const double v = power (at (c)); v > bestPower)
            bestPower = v, best = c;
    // Steps of a twentieth of a cent around the coarse result. The upper limit is read anew on
    // each pass and moves with best, so the scan ends one cent after the last improvement.
    for (double c = best - 1.0; c <= best + 1.0; c += 0.05)
        if (const double v = power (at (c)); v > bestPower)
            bestPower = v, best = c;
    return at (best);
}

// Where the level, taken over one period of the note, first reaches a
// tenth of its highest value in the window: single waveform peaks cannot
// move it by a period.
int onsetIn (const juce::AudioBuffer<float>& b, int from, int to, double hz)
{
    const int period = juce::jmax (1, (int) std::lround (rate / hz));
    std::vector<double> level ((size_t) (to - from), 0.0);
    double sum = 0.0, peak = 0.0;
    for (int i = from; i < to; ++i)
    {
        // Running sum of squares over the last period: the new sample enters and the one a period
        // back leaves. Samples before from never count, so the level builds up from zero.
        sum += (double) b.getSample (0, i) * b.getSample (0, i);
        if (i - period >= from)
            sum -= (double) b.getSample (0, i - period) * b.getSample (0, i - period);
        // Rounding can leave the sum slightly below zero, which the square root must not see.
        // Dividing outside the root scales the level by a constant, harmless because it is only
        // compared with its own peak.
        level[(size_t) (i - from)] = std::sqrt (juce::jmax (0.0, sum) / period);
        peak = juce::jmax (peak, level[(size_t) (i - from)]);
    }
    // The threshold is relative, so renders of different loudness can be compared. Pure silence
    // has peak 0 and returns from, not -1, so callers must first make sure that the note sounds.
    // An empty range gives -1.
    for (int i = from; i < to; ++i)
        if (level[(size_t) (i - from)] >= 0.1 * peak)
            return i;
    return -1;
}

double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

TEST (InstrumentFluidsynthTest, OnsetsAndPitchesMatchFluidsynthOnTheSameBank)
{
    if (!haveFluidsynth() || !juce::File (timGm).existsAsFile())
        GTEST_SKIP() << "fluidsynth or Debian's TimGM6mb.sf2 is missing";
    juce::ScopedJuceInitialiser_GUI init;
    const auto folder = makeTempFolder ("mirelune-fluid");

    // Flute, six notes two seconds apart, 0.6 s each (one tick is 1/960 s),
    // after a channel coarse tuning that fluidsynth applies as the
    // instrument's transpose does: same zones, pitch moved.
    const int notes[] = { 48, 57, 62, 69, 74, 81 };
    // tickRate turns seconds into the unit wanted: 960 for ticks in the MIDI file, 1 for the
    // seconds render expects.
    const auto sequence = [&] (int coarse, double tickRate)
    {
        juce::MidiMessageSequence s;
        s.addEvent (juce::MidiMessage::programChange (1, 73), 0.0);
        // Controllers 101 and 100 select coarse tuning, then 6 and 38 set it. 64 is the centre, so
        // an octave up sends 76 and an octave down 52.
        for (const auto& [cc, value] :
             { std::pair{ 101, 0 }, std::pair{ 100, 2 }, std::pair{ 6, 64 + coarse }, std::pair{ 38, 0 } })
            s.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0.0);
        for (int i = 0; i < 6; ++i)
        {
            s.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), (0.5 + 2 * i) * tickRate);
            s.addEvent (juce::MidiMessage::noteOff (1, notes[i]), (1.1 + 2 * i) * tickRate);
        }
        s.updateMatchedPairs();
        return s;
    };
    // fluidsynth starts a note in its next 64-frame period after the event's time.
    constexpr int fluidPeriod = 64;
    constexpr double seconds = 12.0;

    for (const int transpose : { 0, 12, -12 })
    {
        SCOPED_TRACE ("transpose " + juce::String (transpose));
        const auto midiFile = folder.getChildFile ("flute.mid");
        writeSmf (sequence (transpose, 960.0), midiFile);
        const auto reference =
            renderWithFluidsynth (juce::File (timGm), midiFile, folder.getChildFile ("flute.wav"), rate);
        ASSERT_GE (reference.getNumSamples(), (int) (11.0 * rate)) << "fluidsynth rendered nothing";

        auto p = makeProcessor();
        juce::String error;
        ASSERT_TRUE (p->loadInstrumentBank (timGm, error)) << error;
        setParameter (*p, "reverbMix", 0.0f);
        setParameter (*p, "transpose", (float) transpose);
        // The sequence is left at centre tuning because the transpose parameter does the shift
        // here; applying both would move the notes twice.
        const auto ours = render (*p, sequence (0, 1.0), seconds);
        ASSERT_TRUE (allFinite (ours));
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE ("note " + juce::String (notes[i]));
            const int start = (int) ((0.5 + 2 * i) * rate);
            // Searches from 50 ms before the note to 100 ms after it, so an early start is caught
            // too.
            const int from = start - rate / 20, to = start + rate / 10;
            // Every note sounds in both.
            ASSERT_GT (rmsOf (ours, 0, start, rate / 2), 1e-3);
            ASSERT_GT (rmsOf (reference, 0, start, rate / 2), 1e-4);
            const double nominal = 440.0 * std::pow (2.0, (notes[i] + transpose - 69) / 12.0);
            const int mine = onsetIn (ours, from, to, nominal);
            const int theirs = onsetIn (reference, from, to, nominal) - fluidPeriod;
            // The difference in samples becomes milliseconds; the 1 ms allowed is 48 samples.
            EXPECT_NEAR ((mine - theirs) * 1000.0 / rate, 0.0, 1.0);

            // Listens from 200 ms to about 533 ms into the note: past its start and before the
            // note-off at 600 ms.
            const double ourPitch = partialFrequency (ours, start + rate / 5, rate / 3, nominal);
            const double theirPitch = partialFrequency (reference, start + rate / 5, rate / 3, nominal);
            EXPECT_NEAR (centsBetween (ourPitch, theirPitch), 0.0, 5.0)
                << ourPitch << " Hz against " << theirPitch << " Hz";
        }
    }
    folder.deleteRecursively();
}

// One looped sample of constant level, with the given envelope times.
juce::File envelopeBank (const juce::File& folder, double attackSeconds, double releaseSeconds)
{
    Sf2Builder b;
    b.sampleData.assign (4000, 16000);
    b.samples.push_back ({ "flat", 0, 4000, 100, 3900, 48000, 60, 0, 0, 1 });
    // SoundFont times are stored as 1200 * log2 (seconds): 1 s is 0, 0.5 s is -1200 and 0.1 s is
    // -3986. The time must be above zero.
    const auto timecents = [] (double s) { return (int) std::lround (1200.0 * std::log2 (s)); };
    b.instruments.push_back (
        { "inst",
          { { { 34, timecents (attackSeconds) }, { 38, timecents (releaseSeconds) }, { 54, 1 }, { 53, 0 } } } });
    b.presets.push_back ({ "Flat", 0, 0, { { { 41, 0 } } } });
    // Both times are in the name, so banks with different envelopes never share a file.
    const auto file =
        folder.getChildFile ("flat" + juce::String (attackSeconds) + "-" + juce::String (releaseSeconds) + ".sf2");
    const auto data = b.build();
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

TEST (InstrumentEnvelopeTest, AttackAndReleaseFactorsScaleTheZonesTimes)
{
    juce::ScopedJuceInitialiser_GUI init;
    const auto folder = makeTempFolder ("mirelune-env");
    // The zone times are written into the bank, attack and release are factors set on the
    // processor, and the expected times are the products, subject to the shortest release.
    struct Case
    {
        double zoneAttack, zoneRelease;
        float attack, release;
        double expectedAttack, expectedRelease; // seconds
    };
    // In the last row the product alone would be 0.015 * 0.05 = 0.75 ms, so the 5 ms expected
    // there can only come from the lower limit.
    const Case cases[] = {
        { 0.1, 0.5, 1.0f, 1.0f, 0.1, 0.5 },
        { 0.1, 0.5, 4.0f, 8.0f, 0.4, 4.0 },       // four times the attack; 0.5 s becomes 4 s
        { 0.1, 0.5, 0.05f, 0.05f, 0.005, 0.025 }, // a twentieth
        { 0.1, 0.015, 1.0f, 0.05f, 0.1, 0.005 },  // the reader's shortest, 15 ms: 5 ms, never less
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("attack " + juce::String (c.attack) + " release " + juce::String (c.release) + " zone release " +
                      juce::String (c.zoneRelease));
        auto p = makeProcessor();
        juce::String error;
        ASSERT_TRUE (
            p->loadInstrumentBank (envelopeBank (folder, c.zoneAttack, c.zoneRelease).getFullPathName(), error))
            << error;
        // Mono: no reverb, whose gains ramp in over its first blocks.
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses = { juce::AudioChannelSet::mono() };
        ASSERT_TRUE (p->setBusesLayout (mono));
        setParameter (*p, "attack", c.attack);
        setParameter (*p, "release", c.release);
        juce::MidiMessageSequence events;
        // The note is held for 1 s, so even the 0.4 s attack is over when the steady level is read
        // at 0.9 s. The longest release, 4 s, ends near 5 s, inside the 6 s rendered.
        events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0.0);
        events.addEvent (juce::MidiMessage::noteOff (1, 60), 1.0);
        const auto out = render (*p, events, 6.0);

        const float steady = std::abs (out.getSample (0, (int) (0.9 * rate)));
        ASSERT_GT (steady, 0.01f);
        // The attack ends at the first sample within 0.1 % of the steady level. If none is found
        // the count stops at one second and the check fails.
        int top = 0;
        while (top < rate && std::abs (out.getSample (0, top)) < 0.999f * steady)
            ++top;
        EXPECT_NEAR ((double) top / rate, c.expectedAttack, c.expectedAttack * 0.03 + 0.001);

        // Walks back from the end to the last sample that is not exactly zero, so the voice must
        // end in true silence. For the 4 s release that is near sample 240000: 48000 for the
        // note-off plus 192000.
        int last = out.getNumSamples() - 1;
        while (last > rate && out.getSample (0, last) == 0.0f)
            --last;
        EXPECT_NEAR ((double) (last - rate) / rate, c.expectedRelease, c.expectedRelease * 0.03 + 0.0005);
    }
    folder.deleteRecursively();
}
} // namespace
