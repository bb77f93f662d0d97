#pragma once

// A MIDI file as Debian's python3-mido reads it (tests/data/midi_notes.py in
// ticks): the independent account of what the program wrote, each track's
// notes under the part its name belongs to, the chord track's under
// chordTrackKey.

#include "MidiTestSupport.h"
#include "model/libbase/PartCatalogue.h"
#include "model/libbase/Texts.h"

#include <juce_core/juce_core.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace cantabel::test
{
using Onset = std::tuple<int, int, int>; // pitch, start tick, velocity
constexpr int chordTrackKey = partCount + 1;

struct FileNotes
{
    bool ok = false;
    int division = 480;
    std::vector<std::tuple<int, int, int>> metres; // tick, numerator, denominator
    std::map<int, std::vector<Onset>> byPart;
    std::string output;
};

// The file as mido reads it, in ticks, each track's notes under the part its name belongs to.
inline FileNotes readInTicks (const juce::File& file)
{
    FileNotes r;
    juce::ChildProcess python;
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("midi_notes.py");
    if (!python.start (
            juce::StringArray{ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName(), "ticks" }))
        return r;
    r.output = python.readAllProcessOutput().toStdString();
    if (!python.waitForProcessToFinish (60000) || python.getExitCode() != 0)
        return r;
    std::map<std::string, int> partOfName;
    for (int p = 0; p < partCount; ++p)
        partOfName[cantabel::test::latinHex (partLabel (p).toStdString())] = p;
    partOfName[cantabel::test::latinHex (trString ("Acordes").toStdString())] = chordTrackKey;
    std::map<int, int> partOfTrack;
    std::istringstream in (r.output);
    std::string word;
    while (in >> word)
    {
        if (word == "file")
        {
            int type = 0, tracks = 0;
            in >> type >> r.division >> tracks;
        }
        else if (word == "metre")
        {
            int tick = 0, num = 0, den = 0;
            in >> tick >> num >> den;
            r.metres.emplace_back (tick, num, den);
        }
        else if (word == "track")
        {
            int index = 0;
            std::string hex;
            in >> index;
            std::getline (in, hex);
            const auto found = partOfName.find (juce::String (hex).trim().toStdString());
            partOfTrack[index] = found == partOfName.end() ? -1 : found->second;
        }
        else if (word == "note")
        {
            int track = 0, channel = 0, pitch = 0, on = 0, off = 0, velocity = 0;
            in >> track >> channel >> pitch >> on >> off >> velocity;
            r.byPart[partOfTrack.count (track) ? partOfTrack[track] : -1].emplace_back (pitch, on, velocity);
        }
    }
    r.ok = true;
    return r;
}

// A one-track tune written by mido, as another program would write a user's
// file: 480 ticks per quarter, 4/4 at 100 bpm, the notes (pitch, ticks) one
// after another at the velocity. An invalid file when mido fails.
inline juce::File writeMidoTune (const juce::File& file, const std::vector<std::pair<int, int>>& notes, int velocity)
{
    juce::StringArray list;
    for (auto [pitch, ticks] : notes)
        list.add (juce::String (pitch) + ":" + juce::String (ticks));
    const char* script = "import mido, sys\n"
                         "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
                         "t = mido.MidiTrack(); f.tracks.append(t)\n"
                         "t.append(mido.MetaMessage('track_name', name='Melodia'))\n"
                         "t.append(mido.MetaMessage('set_tempo', tempo=600000))\n"
                         "t.append(mido.MetaMessage('time_signature', numerator=4, denominator=4))\n"
                         "for entry in sys.argv[2].split(','):\n"
                         "    pitch, ticks = (int(x) for x in entry.split(':'))\n"
                         "    t.append(mido.Message('note_on', note=pitch, velocity=int(sys.argv[3]), time=0))\n"
                         "    t.append(mido.Message('note_off', note=pitch, velocity=0, time=ticks))\n"
                         "f.save(sys.argv[1])\n";
    juce::ChildProcess python;
    if (!python.start (juce::StringArray{ "/usr/bin/python3", "-c", script, file.getFullPathName(),
                                          list.joinIntoString (","), juce::String (velocity) }))
        return {};
    python.readAllProcessOutput();
    return python.getExitCode() == 0 ? file : juce::File();
}
} // namespace cantabel::test
