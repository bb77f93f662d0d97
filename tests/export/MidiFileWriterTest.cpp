/*
 * Pins the bytes the MIDI writer produces and the results of the small functions under it. Many
 * tests build notes, controllers and settings in memory, run midiFileBytes, cut the result with
 * trackChunks and look for exact byte runs; chunk 0 is the conductor track with tempo, key, meter
 * and markers, and the part tracks follow it. Others call channel assignment, variable-length
 * numbers, key signatures, bends, text conversion and overlap trimming directly. The write-error
 * test is the one that goes to disk, through writeMidiFile.
 */
#include "export/MidiFileWriter.h"
#include "MidiTestSupport.h"
#include "TestSupport.h"
#include "export/MetaText.h"
#include "export/MidiChannels.h"
#include "export/MidiValues.h"
#include "model/SamePitchOverlaps.h"
#include "model/libbase/PartCatalogue.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>

using cantabel::test::contains;
using cantabel::test::hexOf;
using cantabel::test::note;
using cantabel::test::trackChunks;
using cantabel::test::trackName;

namespace
{
// Without parts the file is a header and the conductor track alone. at(0) throws if that chunk is
// missing, which fails the test instead of reading past the end.
std::string conductorHex (const ExportSettings& s)
{
    const auto file = midiFileBytes ({}, {}, {}, s);
    return hexOf (trackChunks (file).at (0));
}
} // namespace

TEST (MidiFileWriter, GoldenFiles)
{
    struct Case
    {
        const char* what;
        std::vector<NoteList> parts;
        std::vector<ControllerList> controllers;
        ExportSettings settings;
        std::string expected;
    };

    // The one-letter title accounts for the conductor length 1E; the cases with an empty title
    // have 1D. The default 112 bpm is 60000000 / 112 = 535714 microseconds, or 08 2C A2.
    ExportSettings defaults;
    defaults.title = "T";

    ExportSettings slowSixEightAMinor;
    slowSixEightAMinor.timeSignatures = { { 0, 6, 8 } };
    // 10 bpm is raised to 20, which is 3000000 microseconds a quarter, or 2D C6 C0.
    slowSixEightAMinor.tempos = { { 0, 10 } };
    slowSixEightAMinor.key = 9;
    slowSixEightAMinor.minor = true;

    // Value 64 is the centre of a bend. 114 lies 50 above it, and with a range of 2 that gives
    // 8192 + 8192 * 50 / 200 = 10240, sent low seven bits first as 00 50. Kind 21 comes out as
    // controller 1.
    ExportSettings bends;
    bends.vibratoController = 1;
    bends.bendRange = 2;

    // Whole files, byte for byte. 01 E0 is the division of 480, and a delta of 480 ticks is 83 60,
    // since 3 * 128 + 96 = 480. No names are passed, so the part tracks are called "Track 0".
    const std::vector<Case> cases = {
        { "defaults: 112 bpm, C major, 4/4, one note",
          { { note (60, 0, 480) } },
          {},
          defaults,
          "4D 54 68 64 00 00 00 06 00 01 00 02 01 E0 "
          "4D 54 72 6B 00 00 00 1E 00 FF 03 01 54 00 FF 51 03 08 2C A2 00 FF 59 02 00 00 "
          "00 FF 58 04 04 02 18 08 00 FF 2F 00 "
          "4D 54 72 6B 00 00 00 18 00 FF 03 07 54 72 61 63 6B 20 30 00 90 3C 5A 83 60 80 3C 00 00 FF 2F 00" },
        { "6/8, A minor, 10 bpm written as 20",
          {},
          {},
          slowSixEightAMinor,
          "4D 54 68 64 00 00 00 06 00 01 00 01 01 E0 "
          "4D 54 72 6B 00 00 00 1D 00 FF 03 00 00 FF 51 03 2D C6 C0 00 FF 59 02 00 01 "
          "00 FF 58 04 06 03 18 08 00 FF 2F 00" },
        { "intonation as pitch bend, vibrato on controller 1, values clamped",
          { {} },
          { { { 0, 128, 64, 0 }, { 10, 128, 114, 0 }, { 20, 21, 50, 0 }, { 20, 7, 200, 0 } } },
          bends,
          "4D 54 68 64 00 00 00 06 00 01 00 02 01 E0 "
          "4D 54 72 6B 00 00 00 1D 00 FF 03 00 00 FF 51 03 08 2C A2 00 FF 59 02 00 00 "
          "00 FF 58 04 04 02 18 08 00 FF 2F 00 "
          "4D 54 72 6B 00 00 00 1F 00 FF 03 07 54 72 61 63 6B 20 30 00 E0 00 40 0A E0 00 50 "
          "0A B0 01 32 00 B0 07 7F 00 FF 2F 00" },
        { "a note-off and the next note-on on one tick: off first; a note of length 0 lasts one tick",
          { { note (60, 0, 480), note (60, 480, 480), note (62, 960, 0) } },
          {},
          ExportSettings{},
          "4D 54 68 64 00 00 00 06 00 01 00 02 01 E0 "
          "4D 54 72 6B 00 00 00 1D 00 FF 03 00 00 FF 51 03 08 2C A2 00 FF 59 02 00 00 "
          "00 FF 58 04 04 02 18 08 00 FF 2F 00 "
          "4D 54 72 6B 00 00 00 29 00 FF 03 07 54 72 61 63 6B 20 30 00 90 3C 5A 83 60 80 3C 00 00 90 3C 5A "
          "83 60 80 3C 00 00 90 3E 5A 01 80 3E 00 00 FF 2F 00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hexOf (midiFileBytes (c.parts, {}, c.controllers, c.settings)), c.expected) << c.what;
}

TEST (MidiFileWriter, ConductorMaps)
{
    struct Case
    {
        const char* what;
        ExportSettings settings;
        std::vector<uint8_t> wanted;
        bool present;
    };
    // Each case starts from default settings and changes just what it is about, so the rest of the
    // conductor track keeps its default bytes.
    auto with = [] (auto change)
    {
        ExportSettings s;
        change (s);
        return s;
    };
    const std::vector<Case> cases = {
        { "400 bpm is capped at 300",
          with (
              [] (auto& s) {
                  // 60000000 / 300 = 200000 microseconds, or 03 0D 40.
                  s.tempos = { { 0, 400 } };
              }),
          { 0xFF, 0x51, 0x03, 0x03, 0x0D, 0x40 },
          true },
        { "a zero tempo is the default",
          with ([] (auto& s) { s.tempo = 0; }),
          { 0xFF, 0x51, 0x03, 0x08, 0x2C, 0xA2 },
          true },
        { "5/3 has dd 1",
          with (
              [] (auto& s) {
                  // The denominator is stored as a power of two. 3 is not one, so the exponent is
                  // that of the next lower power, 2.
                  s.timeSignatures = { { 0, 5, 3 } };
              }),
          { 0xFF, 0x58, 0x04, 0x05, 0x01, 0x18, 0x08 },
          true },
        { "numerator 0 is written as 1",
          with (
              [] (auto& s) {
                  s.timeSignatures = { { 0, 0, 4 } };
              }),
          { 0xFF, 0x58, 0x04, 0x01, 0x02, 0x18, 0x08 },
          true },
        { "E minor has one sharp",
          with (
              [] (auto& s)
              {
                  // E minor shares its signature with G major: one sharp, followed by 01 for
                  // minor. Flats are negative in the same signed byte, which is why three flats
                  // are FD in the next case.
                  s.key = 4;
                  s.minor = true;
              }),
          { 0xFF, 0x59, 0x02, 0x01, 0x01 },
          true },
        { "pitch class 3 major has three flats",
          with ([] (auto& s) { s.key = 3; }),
          { 0xFF, 0x59, 0x02, 0xFD, 0x00 },
          true },
        { "a marker is a text of type 6",
          with (
              [] (auto& s) {
                  // The leading 00 in the wanted bytes is the delta time, so the marker's tick is
                  // checked as well as its text.
                  s.markers = { { 0, "Ab" } };
              }),
          { 0x00, 0xFF, 0x06, 0x02, 'A', 'b' },
          true },
    };
    for (const auto& c : cases)
    {
        const auto conductor = trackChunks (midiFileBytes ({}, {}, {}, c.settings)).at (0);
        EXPECT_EQ (contains (conductor, c.wanted), c.present) << c.what << ": " << hexOf (conductor);
    }

    // A key map repeating the current signature writes nothing new; the
    // change to minor is written at its tick.
    ExportSettings keys;
    // Had the entry at 960 been written, the last delta would be 960. It is 8F 00, and 15 * 128 =
    // 1920, so the repeated signature left no event behind.
    keys.keys = { { 0, 0 }, { 960, 0 }, { 1920, 9 } };
    keys.keyMinorFlags = { 0, 0, 1 };
    const auto conductor = conductorHex (keys);
    EXPECT_NE (conductor.find ("00 FF 59 02 00 00 00 FF 58 04 04 02 18 08 8F 00 FF 59 02 00 01 00 FF 2F 00"),
               std::string::npos)
        << conductor;

    // Tempo changes out of order are sorted; ticks far beyond any piece
    // still give valid four-byte delta times.
    ExportSettings tempos;
    // The last tick is held at 0x0FFFFFFF, the largest four-byte delta. From 960 that leaves
    // 0x0FFFFC3F, written FF FF F8 3F.
    tempos.tempos = { { 960, 60 }, { 0, 120 }, { 0x7FFFFFFF, 90 } };
    const auto sorted = conductorHex (tempos);
    EXPECT_NE (sorted.find ("00 FF 51 03 07 A1 20 00 FF 59"), std::string::npos) << sorted;
    EXPECT_NE (sorted.find ("87 40 FF 51 03 0F 42 40 FF FF F8 3F FF 51 03 0A 2C 2A 00 FF 2F 00"), std::string::npos)
        << sorted;
}

TEST (MidiFileWriter, VariableLengthNumbers)
{
    struct Case
    {
        uint32_t value;
        const char* hex;
    };
    // Values on both sides of the points where another byte is needed. Each byte carries seven
    // bits, and all but the last have the high bit set: 0x80 becomes 81 00. A full 32-bit value
    // takes five bytes.
    const Case cases[] = {
        { 0, "00" },
        { 0x7F, "7F" },
        { 0x80, "81 00" },
        { 0x3FFF, "FF 7F" },
        { 0x4000, "81 80 00" },
        { 0x0FFFFFFF, "FF FF FF 7F" },
        { 0xFFFFFFFF, "8F FF FF FF 7F" },
    };
    for (const auto& c : cases)
    {
        ByteBuffer out;
        writeVarLen (out, c.value);
        EXPECT_EQ (hexOf (out), c.hex) << c.value;
    }
}

TEST (MidiFileWriter, ChannelAssignment)
{
    // All the notes go into one list and differ in their part field, since channels are assigned
    // by that field and not by the list a note is in.
    auto present = [] (std::vector<int> partIndices)
    {
        std::vector<NoteList> parts (1);
        for (int p : partIndices)
            parts[0].push_back (note (60, 0, 10, 90, p));
        return assignMidiChannels (parts);
    };

    const auto four = present ({ 25, 8, 0, 24 });
    // The result is indexed by part and reaches up to the highest one present, 25. Part 24 gets
    // channel 9, and the others take 0, 1 and 2 without following the order they were given in.
    ASSERT_EQ (four.size(), 26u);
    EXPECT_EQ (four[24], 9);
    EXPECT_EQ (four[0], 0);
    EXPECT_EQ (four[8], 1);
    EXPECT_EQ (four[25], 2);

    std::vector<int> twenty;
    for (int p = 0; p < 20; ++p)
        twenty.push_back (p);
    // Parts 0 to 15 get sixteen different channels, starting with part 11 on 0 and part 0 on 1.
    // With part 24 absent, channel 9 is free and goes to part 5. Parts 16 to 19 come too late and
    // share channels 0 and 1.
    const std::vector<int> expected = { 1, 6, 7, 8, 2, 9, 10, 11, 3, 4, 5, 0, 12, 13, 14, 15, 0, 1, 1, 1 };
    EXPECT_EQ (present (twenty), expected);

    // No notes still give one entry, so entry 0 can be read in any case.
    EXPECT_EQ (assignMidiChannels ({}), std::vector<int>{ 0 });
    // Wild part fields from a damaged project neither index nor size the list.
    EXPECT_EQ (present ({ -4, 2000000000 }), std::vector<int>{ 0 });

    // Parts 24..44: once all sixteen channels are taken the rest share
    // their family's.
    std::vector<int> many;
    for (int p = 24; p <= 44; ++p)
        many.push_back (p);
    const auto full = present (many);
    EXPECT_EQ (full[24], 9);
    EXPECT_EQ (full[36], 0);
    EXPECT_EQ (full[41], 1);
    EXPECT_EQ (full[39], 2);
    // Parts 35 and 37 take the last free channels, 14 and 15. After that 38 shares channel 0 with
    // 36, 40 shares 2 with 39, and 44 shares 1 with 41.
    EXPECT_EQ (full[35], 14);
    EXPECT_EQ (full[37], 15);
    EXPECT_EQ (full[38], 0);
    EXPECT_EQ (full[40], 2);
    EXPECT_EQ (full[44], 1);
}

TEST (MidiFileWriter, TracksInScoreOrderWithTheirChannels)
{
    std::vector<NoteList> parts (45);
    std::vector<std::string> names;
    for (int p = 0; p < 45; ++p)
    {
        // A pitch of its own for each part, from 40 to 84, so a note-on found in a track shows
        // whose track it is.
        parts[(size_t) p].push_back (note (40 + p, 0, 100, 90, p));
        names.push_back ("P" + std::to_string (p));
    }
    const auto chunks = trackChunks (midiFileBytes (parts, names, {}, ExportSettings{}));
    ASSERT_EQ (chunks.size(), 46u);
    const auto channels = assignMidiChannels (parts);
    for (int i = 0; i < 45; ++i)
    {
        const int part = scoreOrder()[(size_t) i];
        const auto& chunk = chunks[(size_t) i + 1];
        EXPECT_EQ (trackName (chunk), "P" + std::to_string (part));
        // The channel is the low half of the status byte: 0x90 for channel 0, 0x99 for channel 9.
        const ByteBuffer on = { (uint8_t) (0x90 | channels[(size_t) part]), (uint8_t) (40 + part), 90 };
        EXPECT_TRUE (contains (chunk, on)) << part;
    }
    // The loop takes its order from scoreOrder() itself; these two lines fix the first and last
    // part independently, so a change to that order is noticed.
    EXPECT_EQ (trackName (chunks[1]), "P19");
    EXPECT_EQ (trackName (chunks[45]), "P16");

    // One part: the given order, channel entry 0.
    const auto single = trackChunks (midiFileBytes ({ { note (60, 0, 10, 90, 24) } }, { "x" }, {}, ExportSettings{}));
    ASSERT_EQ (single.size(), 2u);
    EXPECT_TRUE (contains (single[1], { 0x90, 60, 90 }));
}

TEST (MidiFileWriter, LayoutTracksCarryVolumesAndSkipSilentParts)
{
    std::vector<NoteList> parts (45);
    parts[11] = { note (67, 0, 480, 80, 11) };
    parts[0] = { note (72, 0, 480, 80, 0) };
    parts[24] = { note (36, 0, 60, 100, 24) };
    ExportSettings s;
    s.trackVolumes.assign (135, -1);
    // Above the controller range, so it must be written as 127.
    s.trackVolumes[11] = 140;
    s.oneChannel = false;

    auto chunks = trackChunks (midiFileBytes (parts, {}, {}, s));
    // The conductor and the three parts with notes; the 42 empty parts get no track. They follow
    // score order, 0, 24, 11, and not the order of their indices.
    ASSERT_EQ (chunks.size(), 4u);
    EXPECT_EQ (trackName (chunks[1]), "Pista 0");
    EXPECT_EQ (trackName (chunks[2]), "Pista 24");
    EXPECT_EQ (trackName (chunks[3]), "Pista 11");
    EXPECT_TRUE (contains (chunks[2], { 0x00, 0x99, 36, 100 }));
    EXPECT_TRUE (contains (chunks[3], { 0x00, 0xB0, 0x07, 0x7F }));

    // fullOrchestra brings back a track for every part, empty or not, and oneChannel moves all
    // events to channel 0.
    s.fullOrchestra = true;
    s.oneChannel = true;
    chunks = trackChunks (midiFileBytes (parts, {}, {}, s));
    ASSERT_EQ (chunks.size(), 46u);
    // Looking for a lone status byte is enough here, because data bytes stay below 0x80 and the
    // one long delta, 480 ticks, is 83 60.
    for (size_t i = 1; i < chunks.size(); ++i)
        for (uint8_t status : { 0x91, 0x99, 0xB1 })
            EXPECT_FALSE (contains (chunks[i], { status })) << i;
}

TEST (MidiFileWriter, NotesAndControllersAreClamped)
{
    ExportSettings s;
    s.vibratoController = 128;
    // The first note runs from -30 to 20 and is written from 0 to 20 (delta 14) at velocity 1,
    // because a note-on with velocity 0 would count as a note-off. The second is held at
    // 0x0FFFFFFE, one tick below the highest, which leaves room for its note-off: 20 + 0x0FFFFFEA.
    const std::vector<NoteList> parts = { { note (140, -30, 50, 0), note (-3, 0x7FFFFFF0, 100, 300) } };
    const std::vector<ControllerList> controllers = { { { -10, 21, 5, 0 }, { 0, -2, -9, 0 } } };
    const auto track = trackChunks (midiFileBytes (parts, {}, controllers, s)).at (1);
    // The early note starts at 0 and keeps a length; the far one still ends
    // after it starts; kind 21 is dropped without a vibrato controller.
    EXPECT_EQ (hexOf (track), "00 FF 03 07 54 72 61 63 6B 20 30 00 B0 00 00 00 90 7F 01 14 80 7F 00 "
                              "FF FF FF 6A 90 00 7F 01 80 00 00 00 FF 2F 00");

    // Intonation values at the ends of the int range bend fully down and up.
    const ControllerList extremes = { { 0, 128, std::numeric_limits<int32_t>::min() + 10, 0 },
                                      { 1, 128, std::numeric_limits<int32_t>::max(), 0 } };
    // The lowest value minus the centre of 64 does not fit in 32 bits. A wrapped result would bend
    // upwards, but the expected bytes are 00 00, fully down, and 7F 7F, fully up.
    const auto bent = trackChunks (midiFileBytes ({ {} }, {}, { extremes }, s)).at (1);
    EXPECT_TRUE (contains (bent, { 0x00, 0xE0, 0x00, 0x00, 0x01, 0xE0, 0x7F, 0x7F })) << hexOf (bent);

    // With no bend range there is no scale for intonation, so its events are left out of the
    // track.
    s.bendRange = 0;
    const auto noBend = trackChunks (midiFileBytes ({ {} }, {}, { { { 0, 128, 100, 0 } } }, s)).at (1);
    EXPECT_FALSE (contains (noBend, { 0xE0 }));
}

TEST (MidiFileWriter, SmallValues)
{
    // Tonic 1 in major is spelled with seven sharps, not five flats.
    EXPECT_EQ (keySignatureForTonic (1, false), 7);
    EXPECT_EQ (keySignatureForTonic (3, false), -3);
    EXPECT_EQ (keySignatureForTonic (9, true), 0);
    EXPECT_EQ (keySignatureForTonic (4, true), 1);
    EXPECT_EQ (keySignatureForTonic (2, true), -1);
    // A negative tonic wraps around the octave: -3 is pitch class 9, A major with three sharps.
    EXPECT_EQ (keySignatureForTonic (-3, false), 3);
    EXPECT_EQ (pitchBendValue (0, 2), 8192);
    EXPECT_EQ (pitchBendValue (50, 2), 10240);
    // Results stay within the 14 bits of a bend, 0 to 16383, however far the input lies outside
    // the range.
    EXPECT_EQ (pitchBendValue (-10000, 2), 0);
    EXPECT_EQ (pitchBendValue (10000, 2), 16383);
    // A range of 0 must not lead to a division by zero; a positive offset gives the full upward
    // bend.
    EXPECT_EQ (pitchBendValue (1, 0), 16383);

    // The literal is split because a hex escape takes every hex digit that follows, and the 7 and
    // the F would be swallowed. Among the symbols, the natural sign vanishes without a
    // replacement.
    EXPECT_EQ (toMetaText ("C\xCE\x94"
                           "7\xE2\x86\x92"
                           "F\xE2\x99\xAD\xE2\x99\xAE"),
               "Cmaj7->Fb");
    EXPECT_EQ (toMetaText ("Corno ingl\xC3\xA9s \xC3\xB3"), "Corno ingl\xE9s \xF3");
    EXPECT_EQ (toMetaText ("\xE4\xB8\xAD"), "?");
    // The dash and the euro sign get their single bytes from code page 1252. The control character
    // U+0080 becomes a question mark, since its own byte would read as the euro sign.
    EXPECT_EQ (toMetaText ("\xE2\x80\x94\xE2\x82\xAC\xC2\x80"), "\x97\x80?");
    EXPECT_EQ (toMetaText ("a\x80"
                           "b"),
               "a?b");
    // A sequence cut off at the end of the text gives one question mark, not one for each byte.
    EXPECT_EQ (toMetaText ("ab\xE2\x80"), "ab?");
}

TEST (MidiFileWriter, SamePitchOverlapsAreReleased)
{
    NoteList notes = { note (60, 480, 480), note (60, 0, 960),   note (64, 100, 2000), note (60, 1000, 20),
                       note (60, 1010, 20), note (67, 2000, 10), note (67, 2000, 30) };
    // The list comes back sorted by start, so the indices below differ from the order above.
    trimSamePitchOverlaps (notes, 480);
    ASSERT_EQ (notes.size(), 7u);
    EXPECT_EQ (notes[0].start, 0);
    // The next 60 starts at 480, and the first now ends 12 ticks before it. The 64 in between has
    // another pitch and keeps its length.
    EXPECT_EQ (notes[0].length, 468);
    EXPECT_EQ (notes[1].length, 2000);
    EXPECT_EQ (notes[2].length, 480);
    // This note and the next 60 are 10 ticks apart, too close for a gap of 12, so half the
    // distance remains.
    EXPECT_EQ (notes[3].length, 5);
    // Two notes of one pitch on the same tick both keep their lengths; trimming either to the
    // other's start would leave nothing of it.
    EXPECT_EQ (notes[5].length, 10);
    EXPECT_EQ (notes[6].length, 30);
}

TEST (MidiFileWriter, WriteErrorsAreReported)
{
    // The orchestra files do not wait for the disk, and still keep the old
    // file on a failed write.
    for (const auto durability : { ReplaceDurability::durable, ReplaceDurability::regenerable })
    {
        SCOPED_TRACE ((int) durability);
        const std::vector<NoteList> parts = { { note (60, 0, 480) } };
        // On Linux, writes to /dev/full fail as if the disk had no space left.
        EXPECT_FALSE (writeMidiFile (juce::File ("/dev/full"), parts, {}, {}, ExportSettings{}, durability));

        const auto home = cantabel::test::IsolatedHome::home();
        const auto plain = home.getChildFile ("plain.txt");
        ASSERT_TRUE (plain.replaceWithText ("x"));
        // The parent of this path is a regular file, so the target cannot be created; in the next
        // line the target is itself a directory.
        EXPECT_FALSE (writeMidiFile (plain.getChildFile ("a.mid"), parts, {}, {}, ExportSettings{}, durability));
        EXPECT_FALSE (writeMidiFile (home, parts, {}, {}, ExportSettings{}, durability));

        // A replaced file keeps its permissions and leaves no temporary file.
        const auto folder = home.getChildFile ("out");
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile ("a.mid");
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
        ASSERT_TRUE (writeMidiFile (target, parts, {}, {}, ExportSettings{}, durability));
        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written));
        const auto bytes = midiFileBytes (parts, {}, {}, ExportSettings{});
        EXPECT_EQ (written, juce::MemoryBlock (bytes.data(), bytes.size()));
        struct stat st
        {
        };
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ (st.st_mode & 0777, 0640u);
        EXPECT_EQ (
            folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        // Counted again with hidden files included, so a temporary file whose name starts with a
        // dot would be found too.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A track long enough to be sorted in buckets: its controllers, shuffled
// with many on one tick, come out by tick and, on one tick, in list order.
TEST (MidiFileWriter, LongTracksKeepTickThenListOrder)
{
    for (const int count : { 300, 5000, 70000 })
    {
        ControllerList controllers;
        // A fixed seed with wrapping unsigned arithmetic gives the same shuffle on every run.
        uint32_t h = 12345u;
        for (int i = 0; i < count; ++i)
        {
            h = h * 1664525u + 1013904223u;
            // About count / 3 slots for count events put roughly three on each tick. The extra
            // tick for every seventh event adds neighbours just one apart.
            const int tick = (int) ((h >> 8) % (uint32_t) (count / 3 + 1)) * 240 + (i % 7 == 0 ? 1 : 0);
            // Kinds stay between 1 and 20, below those that are remapped or turned into bends, so
            // each event should read back unchanged. A pair of kind and value returns after 20 *
            // 128 = 2560 events, which lets a swap on one tick be seen.
            controllers.push_back ({ tick, 1 + i % 20, (i / 20) % 128, 0 });
        }
        auto expected = controllers;
        std::stable_sort (expected.begin(), expected.end(),
                          [] (const ControllerEvent& a, const ControllerEvent& b) { return a.tick < b.tick; });

        const auto chunks = trackChunks (midiFileBytes ({ NoteList{} }, { "x" }, { controllers }, ExportSettings{}));
        ASSERT_EQ (chunks.size(), 2u);
        const auto& t = chunks[1];
        std::vector<ControllerEvent> read;
        int64_t tick = 0;
        for (size_t at = 0; at < t.size();)
        {
            // Collects the delta seven bits at a time until a byte without the high bit ends it.
            uint32_t delta = 0;
            do
                delta = (delta << 7) | (t[at] & 0x7Fu);
            while ((t[at++] & 0x80u) != 0);
            tick += delta;
            if (t[at] == 0xFF)
            {
                // Skips a meta event, the track name or the end of track: FF, type, a one-byte
                // length and that many bytes of text or data.
                at += 3 + t[at + 2];
                continue;
            }
            ASSERT_EQ (t[at] & 0xF0, 0xB0);
            read.push_back ({ (int32_t) tick, t[at + 1], t[at + 2], 0 });
            at += 3;
        }
        EXPECT_EQ (read, expected) << count;
    }
}
