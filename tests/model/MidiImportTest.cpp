/*
 * Checks the MIDI reader in two ways: against melodies and parts rebuilt from CSV dumps of the
 * same files, and against literal values for single rules. The rebuild path runs from
 * notesFromDump, which scales and pairs the events, to topNotes, which thins one track to a melody
 * line. In-memory bytes go through readBytes, so truncated, hand-built and randomly altered files
 * need nothing on disk. Two flags are told apart throughout: readable means the bytes parsed as
 * MIDI, ok means there was also something to import.
 */
#include "model/MidiImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <unistd.h>

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

// The stream is told not to copy, so it reads straight from the caller's block. That holds because
// the reading ends before this function returns.
MidiImportResult readBytes (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return readMidiImport (in);
}

// The notes of every track as midicsv reports them, scaled the way the
// import must scale them: a note ends at the next note-off or note-on of
// its channel and pitch.
struct DumpTrack
{
    NoteList notes;
    // Starts true because each note ands its own channel test into it. A single note outside
    // channel index 9 turns it false for good.
    bool drum = true;
};

// Works in two passes: all note events are collected first, since the end of a note is found by
// looking ahead from its start. The pairing relies on the dump listing the events of a track in
// time order.
std::vector<DumpTrack> notesFromDump (const juce::File& dump)
{
    juce::StringArray lines;
    dump.readLines (lines);
    // Stands only if the dump has no Header row. Otherwise the sixth field of that row replaces
    // it.
    int division = 480;
    struct Event
    {
        int track, tick, channel, note, velocity;
        bool on;
    };
    std::vector<Event> events;
    for (const auto& line : lines)
    {
        juce::StringArray f;
        // The quote character keeps commas inside quoted text from splitting a field. The trim
        // that follows is needed because the dump puts blanks after its commas, and a name with a
        // leading blank would match none of the comparisons below.
        f.addTokens (line, ",", "\"");
        f.trim();
        if (f.size() >= 6 && f[2] == "Header")
            division = f[5].getIntValue();
        // A note-on with velocity 0 counts as a release, as the MIDI standard has it, so on is
        // true only for a positive velocity.
        if (f.size() >= 6 && (f[2] == "Note_on_c" || f[2] == "Note_off_c"))
            events.push_back ({ f[0].getIntValue(), f[1].getIntValue(), f[3].getIntValue(), f[4].getIntValue(),
                                f[5].getIntValue(), f[2] == "Note_on_c" && f[5].getIntValue() > 0 });
    }
    // Captures the division by value, so it has to be created after the loop that reads the
    // header.
    const auto toTick = [division] (int t)
    {
        // A negative division holds frames per second in the high byte and ticks per frame in the
        // low one. For 25 fps and 40 ticks the value is -6360: shifted right by 8 it gives -25,
        // masked it gives 40. File tick 1000 is then one second and becomes 960, whatever the
        // tempo is.
        if (division < 0)
        {
            const int fps = -(division >> 8), perFrame = division & 0xff;
            return (int) std::round ((double) t / (fps * perFrame) * 960.0);
        }
        return (int) std::round ((double) t * 480.0 / division);
    };
    // Ordered by track number and filled only when a note is found. The result therefore skips
    // tracks without notes, and its indices are not the file's track numbers.
    std::map<int, DumpTrack> tracks;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        if (!e.on)
            continue;
        Note n;
        n.pitch = e.note;
        n.start = toTick (e.tick);
        n.velocity = e.velocity;
        // Remains the length when no later event of the same track, channel and pitch turns up.
        n.length = 480;
        for (size_t j = i + 1; j < events.size(); ++j)
            if (events[j].track == e.track && events[j].channel == e.channel && events[j].note == e.note)
            {
                // Both ends are rounded before they are subtracted. At division 960 a note from
                // 1921 to 2882 runs from 961 to 1441 and lasts 480, whereas rounding its own 961
                // ticks would give 481.
                n.length = std::max (30, toTick (events[j].tick) - n.start);
                break;
            }
        auto& t = tracks[e.track];
        t.notes.push_back (n);
        t.drum = t.drum && e.channel == 9;
    }
    std::vector<DumpTrack> result;
    for (auto& [number, t] : tracks)
    {
        // Stability keeps notes with the same start in file order. The comparison with the
        // imported parts is element by element, so another order within a chord would fail it.
        std::stable_sort (t.notes.begin(), t.notes.end(), [] (auto& a, auto& b) { return a.start < b.start; });
        result.push_back (t);
    }
    return result;
}

// Needs notes sorted by start, because each one is compared with the last kept note only. The
// strict comparison of pitch leaves the first of two equal notes in place.
NoteList topNotes (const NoteList& notes)
{
    NoteList out;
    for (const auto& n : notes)
        if (out.empty() || out.back().start != n.start)
            out.push_back (n);
        else if (n.pitch > out.back().pitch)
            out.back() = n;
    return out;
}
} // namespace

TEST (MidiImport, FilesFromOtherProgramsMatchTheirMidicsvDump)
{
    struct Case
    {
        const char* name;
        size_t melodyTrack; // among the dump's tracks with notes
        int num, den;
        double bpm;
    };
    // Tempo is stored in MIDI as microseconds per quarter note, so the last case divides 60 by
    // 0.428571. That is about 140.00014, and a plain 140 would miss the tolerance of 1e-9.
    const Case cases[] = {
        { "acordes_tipo0", 0, 4, 4, 120.0 },            // mido, type 0, chords on two channels
        { "impares_960", 0, 3, 4, 120.0 },              // csvmidi, running status, 6/16 passed over
        { "smpte25", 0, 4, 4, 60.0 },                   // csvmidi, 25 fps x 40 ticks per frame
        { "pistas_bateria", 0, 3, 4, 60.0 / 0.428571 }, // mido, 96 per quarter, drums
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = readMidiImportFile (fixture ((juce::String (c.name) + ".mid").toRawUTF8()));
        ASSERT_TRUE (result.ok);
        const auto dump = notesFromDump (fixture ((juce::String (c.name) + ".dump.csv").toRawUTF8()));
        ASSERT_FALSE (dump.empty());

        EXPECT_EQ (result.melody.notes, topNotes (dump[c.melodyTrack].notes));
        // Must stop the test on a mismatch, since the loop below indexes the imported parts
        // without a further check.
        ASSERT_EQ (result.importedParts.size(), dump.size() - 1);
        // Two counters are needed: i walks the dump's tracks, while p advances only past those
        // that became parts. With the melody at track 0, dump track 1 is compared with part 0.
        for (size_t i = 0, p = 0; i < dump.size(); ++i)
        {
            if (i == c.melodyTrack)
                continue;
            EXPECT_EQ (result.importedParts[p].notes, dump[i].notes) << "track " << i;
            EXPECT_EQ (result.importedParts[p].drum, dump[i].drum) << "track " << i;
            ++p;
        }
        EXPECT_EQ (result.melody.ppq, 480);
        EXPECT_EQ (result.melody.timeNum, c.num);
        EXPECT_EQ (result.melody.timeDen, c.den);
        EXPECT_EQ (result.melody.beats, c.num);
        EXPECT_NEAR (result.melody.bpm, c.bpm, 1e-9);
        // The import leaves the melody's root unset. A key signature is reported apart from it, in
        // statedTonic.
        EXPECT_EQ (result.melody.root, -1);
        EXPECT_TRUE (result.melody.themes.empty());
        for (const auto& n : result.melody.notes)
        {
            EXPECT_EQ (n.part, 0);
            EXPECT_EQ (n.articulation, 0);
        }
    }
}

TEST (MidiImport, OddTicksAtDivision960)
{
    const auto r = readMidiImportFile (fixture ("impares_960.mid"));
    ASSERT_TRUE (r.ok);
    const auto& m = r.melody.notes;
    ASSERT_EQ (m.size(), 5u);
    EXPECT_EQ (m[0].start, 0);
    EXPECT_EQ (m[0].length, 480);
    // 1921 * 0.5 = 960.5 rounds away from zero; the end 2882 * 0.5 = 1441.
    EXPECT_EQ (m[1].start, 961);
    EXPECT_EQ (m[1].length, 480);
    EXPECT_EQ (m[2].length, 30); // a 10-tick note is held 30 ticks
    EXPECT_EQ (m[3].pitch, 65);
    EXPECT_EQ (m[3].length, 480); // never released
    EXPECT_EQ (m[3].velocity, 70);
    // The first signature is 6/16, which a piece cannot take; 3/4 follows.
    EXPECT_EQ (r.melody.timeNum, 3);
    EXPECT_EQ (r.melody.beats, 3);
    // The first tempo wins over the later 400000.
    EXPECT_DOUBLE_EQ (r.melody.bpm, 120.0);
    EXPECT_EQ (r.melody.bars, 4);
    ASSERT_EQ (r.importedParts.size(), 1u);
    EXPECT_EQ (r.importedParts[0].name, "Bajo");
    EXPECT_FALSE (r.importedParts[0].drum);
}

TEST (MidiImport, SmpteDivisionCountsSeconds)
{
    const auto r = readMidiImportFile (fixture ("smpte25.mid"));
    ASSERT_TRUE (r.ok);
    // The fields run pitch, start, length, velocity, part, articulation. At 960 ticks per second,
    // the start of 2400 is two and a half seconds into the file, and the length of 240 is a
    // quarter of a second.
    const NoteList expected = { { 72, 0, 480, 100, 0, 0 }, { 74, 960, 240, 100, 0, 0 }, { 76, 2400, 960, 100, 0, 0 } };
    EXPECT_EQ (r.melody.notes, expected);
    EXPECT_DOUBLE_EQ (r.melody.bpm, 60.0);
}

TEST (MidiImport, TypeZeroChordsLeaveTheirTopNote)
{
    const auto r = readMidiImportFile (fixture ("acordes_tipo0.mid"));
    ASSERT_TRUE (r.ok);
    std::vector<int> pitches;
    for (const auto& n : r.melody.notes)
        pitches.push_back (n.pitch);
    EXPECT_EQ (pitches, (std::vector<int>{ 67, 69, 71, 72 }));
    // The file has one track with notes, so the lower chord notes are dropped rather than handed
    // over as a part.
    EXPECT_TRUE (r.importedParts.empty());
}

TEST (MidiImport, TracksNamesDrumsAndOverlaps)
{
    const auto r = readMidiImportFile (fixture ("pistas_bateria.mid"));
    ASSERT_TRUE (r.ok);
    // Two tracks of 12 notes: the first is the melody.
    ASSERT_EQ (r.melody.notes.size(), 12u);
    EXPECT_EQ (r.melody.notes[0].pitch, 67);
    EXPECT_EQ (r.melody.notes[0].velocity, 70);
    // The name-only track is dropped.
    ASSERT_EQ (r.importedParts.size(), 2u);
    EXPECT_EQ (r.importedParts[0].name, "Viola");
    // mido writes names as Latin-1; they arrive as UTF-8.
    EXPECT_EQ (r.importedParts[1].name, "Batería");
    EXPECT_FALSE (r.importedParts[0].drum);
    EXPECT_TRUE (r.importedParts[1].drum);

    const auto& viola = r.importedParts[0].notes;
    ASSERT_EQ (viola.size(), 12u);
    // The same pitch struck again before its note-off ends the first note.
    EXPECT_EQ (viola[0].start, 0);
    EXPECT_EQ (viola[0].length, 240);
    EXPECT_EQ (viola[1].start, 240);
    EXPECT_EQ (viola[1].length, 240);
    // A legato note keeps sounding over the next onset.
    EXPECT_EQ (viola[2].start, 960);
    // The note ends at 960 + 540 = 1500, which is 60 ticks after the next one starts at 1440.
    // Cutting notes at the following onset would shorten it to 480.
    EXPECT_EQ (viola[2].length, 540);
    EXPECT_EQ (viola[3].start, 1440);
}

TEST (MidiImport, BarCount)
{
    // The defaults are 4/4 at 480 ticks per quarter, so a bar is 1920 ticks. The first note ends
    // at 10560, which is 5.5 bars, and the part bar is not counted.
    Melody m;
    m.notes = { { 60, 10080, 480 } };
    EXPECT_EQ (importedMelodyBars (m), 5); // five and a half bars
    m.notes = { { 60, 0, 480 }, { 62, 3840, 480 } };
    EXPECT_EQ (importedMelodyBars (m), 4); // at least 4
    m.timeNum = 3;
    // A 3/4 bar is 1440 ticks, so 7200 fills exactly five. An end on the bar line adds no sixth
    // bar.
    m.notes = { { 60, 0, 7200 } };
    EXPECT_EQ (importedMelodyBars (m), 5);
}

TEST (MidiImport, FileWithoutNotesIsReadableButTakesNothing)
{
    const auto r = readMidiImportFile (fixture ("sin_notas.mid"));
    // Having no notes is a different outcome from a damaged file, so only ok is false here.
    EXPECT_TRUE (r.readable);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.melody.notes.empty());
    EXPECT_TRUE (r.importedParts.empty());
}

TEST (MidiImport, RefusesWhatIsNotAWholeMidiFile)
{
    juce::MemoryBlock good;
    ASSERT_TRUE (fixture ("impares_960.mid").loadFileAsData (good));

    // Every truncation of a real file, down to nothing.
    for (size_t cut = 0; cut < good.getSize(); ++cut)
    {
        const auto r = readBytes (juce::MemoryBlock (good.getData(), cut));
        EXPECT_FALSE (r.readable) << cut;
        EXPECT_FALSE (r.ok) << cut;
    }

    // Builds a whole one-track file in which just the division varies. A refusal can then be put
    // down to the time base alone.
    const auto header = [] (uint16_t division)
    {
        juce::MemoryOutputStream out;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (0);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian ((short) division);
        out.write ("MTrk", 4);
        const unsigned char track[] = { 0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xff, 0x2f, 0 };
        // Taken from the array itself, so the chunk length stays right if the track data is
        // edited.
        out.writeIntBigEndian ((int) sizeof (track));
        out.write (track, sizeof (track));
        return out.getMemoryBlock();
    };
    const auto minimal = readBytes (header (480));
    EXPECT_TRUE (minimal.ok);
    EXPECT_EQ (minimal.melody.bpm, 0.0); // no tempo event
    // The delta 0x60 is 96 ticks, and division 480 needs no scaling.
    EXPECT_EQ (minimal.melody.notes.front().length, 96);
    EXPECT_FALSE (readBytes (header (0)).ok);      // no time base
    EXPECT_FALSE (readBytes (header (0xE700)).ok); // SMPTE with 0 ticks per frame

    const juce::String text = "MTrk no es un archivo MIDI";
    EXPECT_FALSE (readBytes (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())).readable);

    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("cantabel-import-" + juce::String ((int) ::getpid()));
    ASSERT_TRUE (dir.createDirectory());
    EXPECT_FALSE (readMidiImportFile (dir.getChildFile ("falta.mid")).readable);
    EXPECT_FALSE (readMidiImportFile (dir).readable);
    const auto empty = dir.getChildFile ("vacio.mid");
    ASSERT_TRUE (empty.create());
    EXPECT_FALSE (readMidiImportFile (empty).readable);

    // A valid file padded past the size limit.
    const auto huge = dir.getChildFile ("enorme.mid");
    {
        // The inner block closes the stream before the file is read back, so the padding has
        // reached the disk by then.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.write (good.getData(), good.getSize());
        juce::MemoryBlock zeros (1 << 20, true);
        // The limit shifted by 20 is its whole number of MiB, and the loop writes one block more
        // than that. The file is therefore over the limit even if the limit is no exact multiple
        // of a MiB.
        for (int i = 0; i <= (int) (maxMidiImportBytes >> 20); ++i)
            out.write (zeros.getData(), zeros.getSize());
    }
    EXPECT_FALSE (readMidiImportFile (huge).readable);
    // The size limit must also hold for a caller who opens the stream himself, not just for the
    // function that takes a file.
    juce::FileInputStream hugeStream (huge);
    EXPECT_FALSE (readMidiImport (hugeStream).readable);
    dir.deleteRecursively();
}

TEST (MidiImport, MutatedFilesNeverBreakTheReader)
{
    // A fixed seed makes a failing round repeatable, and the file name and round number in the
    // message lead back to it.
    std::mt19937 rng (20240611u);
    for (const char* name : { "impares_960.mid", "pistas_bateria.mid", "smpte25.mid" })
    {
        juce::MemoryBlock good;
        ASSERT_TRUE (fixture (name).loadFileAsData (good));
        for (int round = 0; round < 1500; ++round)
        {
            juce::MemoryBlock bytes (good);
            auto* d = static_cast<uint8_t*> (bytes.getData());
            const int flips = 1 + (int) (rng() % 6);
            // Positions may repeat and a new byte may equal the old one, so a round changes at
            // most six bytes and sometimes fewer.
            for (int f = 0; f < flips; ++f)
                d[rng() % bytes.getSize()] = (uint8_t) (rng() & 0xff);
            const auto r = readBytes (bytes);
            // Refusing an altered file is a correct answer. Only what the reader accepts has to
            // keep the limits below.
            if (!r.ok)
                continue;
            // Starts at -1 so that a first note at tick 0 passes. The strict comparison proves
            // both the order and that no two melody notes share a start.
            int32_t previous = -1;
            for (const auto& n : r.melody.notes)
            {
                ASSERT_GT (n.start, previous) << name << " round " << round;
                previous = n.start;
                ASSERT_GE (n.length, 30);
                ASSERT_LE (n.start, maxMidiImportTick);
                ASSERT_TRUE (n.pitch >= 0 && n.pitch < 128);
                ASSERT_TRUE (n.velocity > 0 && n.velocity < 128);
            }
            ASSERT_GE (r.melody.bars, 4);
            ASSERT_TRUE (r.melody.timeDen == 2 || r.melody.timeDen == 4 || r.melody.timeDen == 8);
            // Zero is allowed because it stands for a file without a tempo event.
            ASSERT_TRUE (std::isfinite (r.melody.bpm) && r.melody.bpm >= 0.0);
        }
    }
}

TEST (MidiImport, TheFilesKeySignatureIsRead)
{
    const auto tunes = juce::File (CANTABEL_TEST_DATA).getChildFile ("tunes");
    struct Case
    {
        const char* file;
        int tonic;
    };
    // Tonics are counted in semitones from C, so F is 5 and E flat is 3. The third file must give
    // -1, meaning no tonic is stated, and not 9 for A.
    for (const Case c : { Case{ "fa_mayor.mid", 5 }, Case{ "mi_bemol.mid", 3 }, Case{ "la_dorico.mid", -1 } })
    {
        const auto song = readMidiImportFile (tunes.getChildFile (c.file));
        ASSERT_TRUE (song.ok) << c.file;
        EXPECT_EQ (song.statedTonic, c.tonic) << c.file;
    }
}
