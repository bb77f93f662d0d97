/*
 * Renders a MIDI sequence through the external fluidsynth program: writeSmf stores the sequence as
 * a file, and renderWithFluidsynth runs the program on it with a SoundFont and reads the resulting
 * WAV back as floats. haveFluidsynth tells beforehand whether the program is installed.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace cantabel::test
{
inline bool haveFluidsynth()
{
    return juce::File ("/usr/bin/fluidsynth").existsAsFile();
}

// Writes the sequence as a one-track SMF (480 ticks a quarter, 120 bpm).
inline void writeSmf (const juce::MidiMessageSequence& track, const juce::File& file)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    // JUCE opens an existing file for appending, so without these two calls the old contents would
    // stay in front.
    out.setPosition (0);
    out.truncate();
    midi.writeTo (out);
}

// fluidsynth's rendering of an SMF with reverb and chorus off; empty when
// it cannot run.
inline juce::AudioBuffer<float> renderWithFluidsynth (const juce::File& bank, const juce::File& midiFile,
                                                      const juce::File& wavFile, int rate)
{
    juce::ChildProcess p;
    if (!p.start (juce::StringArray{ "/usr/bin/fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r",
                                     juce::String (rate), "-F", wavFile.getFullPathName(), bank.getFullPathName(),
                                     midiFile.getFullPathName() }))
        return {};
    // Reads until the program closes its output, so a full pipe cannot stall it.
    p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    juce::WavAudioFormat wav;
    // The reader owns the stream; the true flag deletes the stream when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));
    if (reader == nullptr || reader->lengthInSamples < 1)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}
} // namespace cantabel::test
