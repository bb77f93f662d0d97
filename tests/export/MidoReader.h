#pragma once

// An independent reading of a written MIDI file: Debian's python3-mido
// through tests/data/midi_notes.py.

#include "MidiTestSupport.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace cantabel::test
{
struct ReadNote
{
    int track, channel, pitch;
    double on, off; // seconds, or ticks when read in ticks
    int velocity;
};

struct ReadText
{
    int track;
    int64_t tick;
    std::string hex;
};

struct ReadControl
{
    int track;
    int64_t tick;
    int number, value;
};

struct ReadFile
{
    bool ok = false;
    int type = -1, division = 0, trackCount = 0;
    std::vector<std::string> namesHex; // per part track, from 1
    std::vector<ReadNote> notes;
    std::vector<std::array<int, 3>> counts;     // controllers, bends, unended notes
    std::vector<std::array<int64_t, 3>> metres; // tick, numerator, denominator (in ticks only)
    std::vector<ReadText> texts;                // with controls only
    std::vector<ReadControl> controls;          // with controls only
    std::string output;
};

// withControls (in ticks only) also lists every text event and controller.
inline ReadFile readWithMido (const juce::File& file, bool inTicks = false, bool withControls = false)
{
    ReadFile r;
    juce::ChildProcess python;
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("midi_notes.py");
    juce::StringArray command{ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName() };
    if (inTicks)
        command.add ("ticks");
    if (inTicks && withControls)
        command.add ("controls");
    if (!python.start (command))
        return r;
    r.output = python.readAllProcessOutput().toStdString();
    if (!python.waitForProcessToFinish (60000) || python.getExitCode() != 0)
        return r;
    std::istringstream in (r.output);
    std::string word;
    while (in >> word)
    {
        if (word == "file")
            in >> r.type >> r.division >> r.trackCount;
        else if (word == "track")
        {
            int index = 0;
            std::string hex;
            in >> index;
            std::getline (in, hex);
            r.namesHex.push_back (juce::String (hex).trim().toStdString());
        }
        else if (word == "note")
        {
            ReadNote n{};
            in >> n.track >> n.channel >> n.pitch >> n.on >> n.off >> n.velocity;
            r.notes.push_back (n);
        }
        else if (word == "metre")
        {
            std::array<int64_t, 3> m{};
            in >> m[0] >> m[1] >> m[2];
            r.metres.push_back (m);
        }
        else if (word == "text")
        {
            ReadText t{};
            in >> t.track >> t.tick >> t.hex;
            r.texts.push_back (t);
        }
        else if (word == "control")
        {
            ReadControl c{};
            in >> c.track >> c.tick >> c.number >> c.value;
            r.controls.push_back (c);
        }
        else if (word == "counts")
        {
            int index = 0;
            std::array<int, 3> c{};
            in >> index >> c[0] >> c[1] >> c[2];
            r.counts.push_back (c);
        }
    }
    r.ok = true;
    return r;
}

// The part track of a file read by mido whose name is the given one; -1 when none.
inline int trackNamed (const ReadFile& file, const std::string& utf8Name)
{
    const auto hex = latinHex (utf8Name);
    for (size_t i = 0; i < file.namesHex.size(); ++i)
        if (file.namesHex[i] == hex)
            return (int) i + 1;
    return -1;
}
// fluidsynth's account of rendering a file with Debian's General MIDI bank:
// its exit code and everything it printed.
struct SynthRun
{
    bool ran = false;
    int exitCode = -1;
    juce::String output;
};

inline SynthRun renderWithFluidSynth (const juce::File& midi, const juce::File& wav)
{
    SynthRun run;
    const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const juce::File fluidsynth ("/usr/bin/fluidsynth");
    juce::ChildProcess synth;
    if (!soundFont.existsAsFile() || !fluidsynth.existsAsFile() ||
        !synth.start (juce::StringArray{ fluidsynth.getFullPathName(), "-n", "-i", "-F", wav.getFullPathName(),
                                         soundFont.getFullPathName(), midi.getFullPathName() }))
        return run;
    run.output = synth.readAllProcessOutput();
    run.ran = synth.waitForProcessToFinish (120000);
    run.exitCode = (int) synth.getExitCode();
    return run;
}
} // namespace cantabel::test
