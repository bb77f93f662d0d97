/*
 * Writes the calibration MIDI file from a processor and reads it back with an independent parser,
 * a Python script run as a child process. The script's text output is gathered into a MidoFile,
 * whose notes, controllers, markers and length are then compared with a slot table worked out
 * again here. Tracks are matched by name, since the file's track index need not be the calibration
 * track number. Other tests cover the choice of pitch and what the processor keeps when the write
 * fails.
 */
#include "balance/CalibrationMidi.h"
#include "balance/TrackLayoutState.h"
#include "model/libbase/PartCatalogue.h"
#include "model/PartNoteRange.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
using MidoNote = std::tuple<int, int, int, int>; // pitch, on, off, velocity

// "calibracion.mid" as Debian's python3-mido reads it.
struct MidoFile
{
    // Stays false on each early return of readWithMido, so a script that fails to start, hangs or
    // exits with an error cannot pass for an empty file.
    bool ok = false;
    int type = 0, division = 0, trackCount = 0;
    std::vector<std::pair<int, int>> tempos;
    std::vector<std::pair<int, std::string>> keys;
    std::vector<std::pair<int, std::string>> markers; // latin-1 hex
    std::map<int, std::string> trackNames;            // latin-1 hex
    // Multisets keyed by the file's track index: the order of events does not matter, but a
    // doubled note does.
    std::map<int, std::multiset<MidoNote>> notes;
    std::map<int, std::multiset<std::tuple<int, int, int>>> controls; // tick, number, value
    double seconds = 0.0;
};

MidoFile readWithMido (const juce::File& file)
{
    MidoFile f;
    juce::ChildProcess python;
    const auto script = juce::File (CANTABEL_TEST_DATA).getChildFile ("calibration_midi.py");
    if (!python.start (juce::StringArray{ "/usr/bin/python3", script.getFullPathName(), file.getFullPathName() }))
        return f;
    // The output is drained before the wait. The other way round, a child with much to print could
    // block on a full pipe until the timeout.
    const auto out = python.readAllProcessOutput().toStdString();
    if (!python.waitForProcessToFinish (60000) || python.getExitCode() != 0)
        return f;
    std::istringstream in (out);
    std::string word;
    // The output is read as words, each keyword followed by its own number of values. Texts come
    // as hex, so a name with spaces is still one word and the reading stays in step.
    while (in >> word)
    {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        std::string text;
        if (word == "file")
            in >> f.type >> f.division >> f.trackCount;
        else if (word == "tempo" && in >> a >> b)
            f.tempos.emplace_back (a, b);
        else if (word == "key" && in >> a >> text)
            f.keys.emplace_back (a, text);
        else if (word == "marker" && in >> a >> text)
            f.markers.emplace_back (a, text);
        else if (word == "track" && in >> a >> text)
            f.trackNames[a] = text;
        else if (word == "note" && in >> a >> b >> c >> d >> e)
            f.notes[a].insert ({ b, c, d, e });
        else if (word == "control" && in >> a >> b >> c >> d)
            f.controls[a].insert ({ b, c, d });
        else if (word == "left")
            in >> a >> b;
        else if (word == "seconds")
            in >> f.seconds;
    }
    f.ok = true;
    return f;
}

// Gives two lower-case hex digits per character, to match the script's form: "C" becomes 43 and
// "í" becomes ed. A character beyond Latin-1 is written as a question mark, 3f.
std::string latinHex (const juce::String& text)
{
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (const auto c : text)
    {
        const auto byte = (unsigned) c < 256 ? (unsigned) c : (unsigned) '?';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// What the slot table asks of one track at calibration position k.
std::multiset<MidoNote> expectedNotes (int track, int k, int a, int pitch)
{
    std::multiset<MidoNote> notes;
    const int part = track % partCount;
    // The first six beats belong to the sync note, then each track has six beats. At 480 ticks per
    // beat, k = 0 starts at tick 2880 and k = 1 at 5760.
    const int slot = (6 + 6 * k) * a;
    if (track >= partCount) // short or layer: a sixteenth, then eight of them every half beat
    {
        // Each track also plays the sync note at tick 0, here for a quarter of a beat: 120 ticks
        // at 480.
        notes.insert ({ pitch, 0, a / 4, 80 });
        for (int j = 0; j < 8; ++j)
            notes.insert ({ pitch, slot + a * j / 2, slot + a * j / 2 + a / 4, 80 });
        return notes;
    }
    notes.insert ({ pitch, 0, a, 80 });
    // Percussion strikes four times for half a beat, the repeated parts four times for three
    // quarters of a beat (240 and 360 ticks at 480), and the others hold one note for four beats.
    const bool percussion = part >= 24 && part <= 35;
    const bool repeated = part == 8 || part == 9 || part == 10 || part == 21;
    if (percussion || repeated)
        for (int beat = 0; beat < 4; ++beat)
            notes.insert ({ pitch, slot + beat * a, slot + beat * a + (percussion ? a / 2 : 3 * a / 4), 80 });
    else
        notes.insert ({ pitch, slot, slot + 4 * a, 80 });
    return notes;
}
} // namespace

TEST (CalibrationMidi, PitchFollowsRangeMapAndOverrides)
{
    const auto map = defaultPercussionMap();
    // A pair of -1 means no override, so the catalogue's own range applies.
    NoteRangeOverrides none ((size_t) partCount, { -1, -1 });
    const auto violin = partNoteRange (11, { -1, -1 });
    EXPECT_EQ (calibrationPitch (11, map, none),
               (int) std::lround (violin.first + 0.45 * (violin.second - violin.first)));
    // 45 is one past the last part and gives the fixed pitch 60.
    EXPECT_EQ (calibrationPitch (45, map, none), 60);
    // Percussion parts start at 24, so part 24 is entry 0 of the map and part 30 is entry 6.
    EXPECT_EQ (calibrationPitch (24, map, none), percussionNote (map, 0, 0));
    EXPECT_EQ (calibrationPitch (30, PercussionMap{}, none), percussionNote (PercussionMap{}, 6, 0)); // unset: fallback

    auto ranges = none;
    ranges[11] = { 50, -1 }; // only the lowest: the catalogue's highest stays
    EXPECT_EQ (calibrationPitch (11, map, ranges), (int) std::lround (50 + 0.45 * (violin.second - 50)));
    ranges[11] = { 80, 60 };
    // A reversed range is put in order first: 60 + 0.45 * 20 = 69. Taken as given it would be 80 -
    // 9 = 71.
    EXPECT_EQ (calibrationPitch (11, map, ranges), 69);
    EXPECT_EQ (calibrationPitch (11, map, {}), calibrationPitch (11, map, none)); // no list at all
}

TEST (CalibrationMidi, MidoReadsEverySlotOfEveryLayout)
{
    struct Layout
    {
        const char* name;
        bool split, layer;
        std::vector<int> partsWithNotes; // empty: none has notes, so all parts calibrate
    };
    const Layout layouts[] = {
        { "all off", false, false, {} },
        { "split", true, false, {} },
        { "split and layer", true, true, {} },
        { "few parts, split", true, false, { 0, 8, 9, 11, 24 } },
    };
    for (const auto& l : layouts)
        for (const int division : { 480, 96 })
        {
            SCOPED_TRACE (std::string (l.name) + " at " + std::to_string (division));
            CantabelProcessor p;
            {
                const StateLock::Scoped lock (p.stateLock);
                p.parts.assign ((size_t) partCount, {});
                // One note is enough to put a part in the layout. With no notes in any part, the
                // mask takes them all.
                for (const int part : l.partsWithNotes)
                    p.parts[(size_t) part].push_back (Note{ 60, 0, 480, 90, part, 1 });
                p.melody.ppq = division;
                p.bounce.bounceSplit = l.split;
                p.bounce.bounceCapa = l.layer;
                // A value that no layout produces, so the check at the end proves that the write
                // stored a new one.
                p.bounce.calendarioMidi = -1;
            }
            const auto layout = currentTrackLayout (p);
            const auto file = juce::File::createTempFile (".mid");
            ASSERT_TRUE (writeCalibrationMidi (p, file));
            const auto m = readWithMido (file);
            // Deleted before the check on the parse, so that a failed parse leaves no file behind.
            // The path stays valid as text for the last comparison.
            file.deleteFile();
            ASSERT_TRUE (m.ok);

            EXPECT_EQ (m.type, 1);
            EXPECT_EQ (m.division, division);
            // 500000 microseconds per quarter note is 120 beats per minute, which is where the 0.5
            // seconds per beat further down comes from.
            EXPECT_EQ (m.tempos, (std::vector<std::pair<int, int>>{ { 0, 500000 } }));
            EXPECT_EQ (m.keys, (std::vector<std::pair<int, std::string>>{ { 0, "C" } }));
            if (!l.split && !l.layer)
                EXPECT_EQ (m.trackCount, 1 + partCount); // every part's track, the guide's too

            const int count = countActiveTracks (layout);
            // One marker for the sync note at tick 0 and one at the start of each slot. The count
            // must hold before the markers are indexed.
            ASSERT_EQ ((int) m.markers.size(), count + 1);
            EXPECT_EQ (m.markers[0], std::make_pair (0, latinHex (trString ("Sincronía"))));

            const auto map = p.copyPercussionMap();
            const NoteRangeOverrides ranges ((size_t) partCount, { -1, -1 });
            std::map<std::string, int> trackOfName;
            int lastOff = 0;
            for (int k = 0; k < count; ++k)
            {
                const int track = nthActiveTrack (layout, k);
                const auto name = latinHex (trackDisplayName (track, layout.split));
                EXPECT_EQ (m.markers[(size_t) k + 1], std::make_pair ((6 * k + 6) * division, name));
                // Leads from a name back to its track. Two tracks with the same name would share
                // an entry, and the final count of seen tracks would then fall short.
                trackOfName[name] = track;
            }
            std::set<int> seen;
            for (const auto& [index, name] : m.trackNames)
            {
                const auto found = trackOfName.find (name);
                if (found == trackOfName.end())
                {
                    // The file may hold tracks that do not calibrate, such as the guide's,
                    // provided that they carry no notes.
                    EXPECT_EQ (m.notes.count (index), 0u) << "notes on a track outside the layout: " << name;
                    continue;
                }
                const int track = found->second;
                const int part = track % partCount;
                seen.insert (track);
                const auto expected = expectedNotes (track, activeTrackOrdinal (layout, track), division,
                                                     calibrationPitch (part, map, ranges));
                // at() throws if the track has no notes at all, which fails the test as well.
                EXPECT_EQ (m.notes.at (index), expected) << "track " << track;
                for (const auto& n : expected)
                    lastOff = std::max (lastOff, std::get<2> (n));
                const bool percussion = part >= 24 && part <= 35;
                // At tick 0, controller 1 (modulation) is set to 64 and controller 11 (expression)
                // to 100, for all but the percussion.
                const std::multiset<std::tuple<int, int, int>> controls{ { 0, 1, 64 }, { 0, 11, 100 } };
                if (percussion)
                    EXPECT_EQ (m.controls.count (index), 0u) << "track " << track;
                else
                    EXPECT_EQ (m.controls.at (index), controls) << "track " << track;
            }
            EXPECT_EQ ((int) seen.size(), count);
            EXPECT_NEAR (m.seconds, lastOff / (double) division * 0.5, 1e-6);
            // The last of 44 tracks starts at beat 6 + 6 * 43 = 264 and holds four beats. Its end
            // at beat 268 falls at 134 seconds.
            if (!l.split && !l.layer)
                EXPECT_NEAR (m.seconds, 134.0, 1e-6);

            // The written layout is kept and published.
            const StateLock::Scoped lock (p.stateLock);
            // Bit 0 records split and bit 1 layer, so both together store 3.
            EXPECT_EQ (p.bounce.calendarioMidi, (l.layer ? 2 : 0) + (l.split ? 1 : 0));
            EXPECT_EQ (p.bounce.partesMidi, layout.mask);
            EXPECT_EQ (p.lastCalibrationMidiFile, file.getFullPathName());
        }
}

TEST (CalibrationMidi, AFailedWriteKeepsTheStoredLayout)
{
    CantabelProcessor p;
    {
        const StateLock::Scoped lock (p.stateLock);
        p.parts.assign ((size_t) partCount, {});
        // Marker values that a successful write would replace: 5 names only parts 0 and 2, while
        // parts without notes would store the full mask.
        p.bounce.calendarioMidi = 3;
        p.bounce.partesMidi = 5;
    }
    const auto folder = juce::File::createTempFile ("");
    // The path is made an ordinary file, so nothing can be created beneath it and the write has to
    // fail.
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    EXPECT_FALSE (writeCalibrationMidi (p, folder.getChildFile ("calibracion.mid")));
    folder.deleteFile();
    const StateLock::Scoped lock (p.stateLock);
    EXPECT_EQ (p.bounce.calendarioMidi, 3);
    EXPECT_EQ (p.bounce.partesMidi, 5u);
}
