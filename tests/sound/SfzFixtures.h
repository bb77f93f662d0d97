#pragma once

#include "SignalMeasures.h"

#include "sound/MultiSampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cantabel::test
{
// Runs a tool and gives its standard output, or nothing when it failed.
inline juce::String toolOutput (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (!p.start (args, juce::ChildProcess::wantStdOut))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (120000);
    return p.getExitCode() == 0 ? out : juce::String();
}

// A tone written by sox: "sox -n -r RATE -b 16 FILE synth SECONDS sine HZ"
// (two tones make a stereo file, one per channel).
inline bool writeTone (const juce::File& file, double rate, juce::StringArray tones, double seconds = 2.0)
{
    file.getParentDirectory().createDirectory();
    juce::StringArray args{ "/usr/bin/sox", "-n", "-r", juce::String (rate), "-b", "16" };
    if (tones.size() > 1)
        args.addArray ({ "-c", juce::String (tones.size()) });
    args.addArray ({ file.getFullPathName(), "synth", juce::String (seconds) });
    for (const auto& t : tones)
        args.addArray ({ "sine", t });
    toolOutput (args);
    return file.existsAsFile();
}

// Plays one note on part 0 and records it (44.1 kHz, 512-sample blocks).
inline juce::AudioBuffer<float> playNote (MultiSampler& s, int preset, int note, int blocks = 40)
{
    s.setPartProgram (0, preset);
    s.preloadPartPresets();
    s.prepareSampler (44100.0, 512);
    juce::AudioBuffer<float> out (2, 512), recording (2, 512 * blocks);
    int written = 0;
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        s.renderParts (out, midi);
        appendBlock (recording, written, out);
    }
    s.allPartsNotesOff();
    return recording;
}

// Rough frequency as "sox FILE -n stat" measures it.
inline double soxFrequency (const juce::AudioBuffer<float>& b, const juce::File& wavFile)
{
    {
        wavFile.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (wavFile), 44100.0, 1, 16, {}, 0));
        if (writer == nullptr)
            return 0.0;
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    juce::ChildProcess p;
    if (!p.start ({ "/usr/bin/sox", wavFile.getFullPathName(), "-n", "stat" }, juce::ChildProcess::wantStdErr))
        return 0.0;
    const auto text = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("Rough   frequency:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return 0.0;
}
} // namespace cantabel::test
