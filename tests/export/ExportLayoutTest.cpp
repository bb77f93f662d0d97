/*
 * Checks in memory how a project's parts become export tracks: which tracks exist, which
 * articulation and keyswitch each note gets, and how far notes and controllers move. Most tests
 * build ExportSettings with at120, put notes into a part with onePart and compare what
 * layoutExportTracks returns with fixed results. The last test starts from a CantabelProcessor
 * instead, to check that buildBounceTracks lays out the project's own notes and settings.
 */
#include "MidiTestSupport.h"
#include "TestSupport.h"
#include "export/ExportTrackLayout.h"
#include "model/libbase/PartCatalogue.h"
#include "model/TechniqueKeys.h"
#include "processor/CantabelProcessor.h"

#include <gtest/gtest.h>

using cantabel::test::coded;

namespace
{
constexpr int violins = 11;

// 120 bpm at 480 ticks: one second is 960 ticks.
ExportSettings at120()
{
    ExportSettings s;
    s.tempo = 120;
    return s;
}

std::vector<NoteList> onePart (int part, NoteList notes)
{
    std::vector<NoteList> parts (partCount);
    parts[(size_t) part] = std::move (notes);
    return parts;
}

// Keyswitches of a part from column 1 on; -1 for none.
void setKeyswitches (ExportSettings& s, int part, std::vector<int> notes)
{
    // Rebuilds the lists of all parts, so a second call drops what an earlier one set. notes[0]
    // goes to column 1, and notes beyond the part's columns are ignored.
    s.keyswitchNotes = defaultTechniqueKeyLists (partCount);
    auto& list = s.keyswitchNotes[(size_t) part];
    for (size_t i = 0; i < notes.size() && i < list.size(); ++i)
        list[i].note = notes[i];
}

std::vector<std::string> namesOf (const std::vector<ExportTrack>& tracks)
{
    std::vector<std::string> names;
    for (const auto& t : tracks)
        names.push_back (t.name);
    return names;
}

std::vector<std::string> partNames()
{
    std::vector<std::string> names;
    for (int p = 0; p < partCount; ++p)
        names.push_back ("P" + std::to_string (p));
    return names;
}
} // namespace

TEST (ExportLayout, TracksPerSetting)
{
    // Codes 2 and 7 are both short, so the split leaves the long track empty. Parts 8 and 24 have
    // a long and a short note but keep one track under every setting.
    auto parts = onePart (violins, { coded (60, 0, 100, 2), coded (62, 480, 100, 7) });
    parts[8] = { coded (45, 0, 960, 1, 90, 8) };
    parts[24] = { coded (36, 0, 100, 2, 90, 24) };
    const auto names = partNames();

    struct Case
    {
        bool split, layer;
        std::vector<std::string> tracks;
    };
    const Case cases[] = {
        { false, false, { "P8", "P11", "P24" } },
        { true, false, { "P8", "P11 (largo)", "P11 (corto)", "P24" } },
        { false, true, { "P8", "P11", "P11 (capa)", "P24" } },
        { true, true, { "P8", "P11 (largo)", "P11 (corto)", "P11 (capa)", "P24" } },
    };
    for (const auto& c : cases)
    {
        auto s = at120();
        s.split = c.split;
        s.layer = c.layer;
        const auto tracks = layoutExportTracks (parts, names, {}, s);
        EXPECT_EQ (namesOf (tracks), c.tracks) << c.split << c.layer;
        for (const auto& t : tracks)
        {
            EXPECT_EQ (t.isLayer, t.name.ends_with (" (capa)")) << t.name;
            EXPECT_EQ (t.isShort, t.name.ends_with (" (corto)") || t.isLayer) << t.name;
        }
        if (c.split)
        {
            // All staccato: an empty long track and a full short one.
            EXPECT_TRUE (tracks[1].notes.empty());
            EXPECT_EQ (tracks[2].notes.size(), 2u);
        }
    }

    // Names past the list's end; parts without notes only with the full orchestra.
    auto s = at120();
    // -1 sets no volume. Part 3 has no notes, so its volume shows up once fullOrchestra gives it a
    // track, and 200 is cut to 127, the highest controller value.
    s.trackVolumes.assign (trackCount, -1);
    s.trackVolumes[3] = 200;
    EXPECT_EQ (namesOf (layoutExportTracks (parts, {}, {}, s)),
               (std::vector<std::string>{ "Pista 8", "Pista 11", "Pista 24" }));
    s.fullOrchestra = true;
    const auto all = layoutExportTracks (parts, names, {}, s);
    ASSERT_EQ (all.size(), (size_t) partCount);
    EXPECT_TRUE (all[3].notes.empty());
    EXPECT_EQ (all[3].controllers, (ControllerList{ { 0, 7, 127, 0 } }));
    EXPECT_TRUE (layoutExportTracks ({}, names, {}, s).empty());
}

TEST (ExportLayout, AutomaticAndAllowedArticulations)
{
    struct Case
    {
        // Code 0 lets the length in seconds choose the articulation; other codes are kept unless
        // the mask forbids them. Bit n of mask allows code n, and a mask with none of bits 1 to 7
        // allows everything. For code 5 with bits 2 and 7, code 7 is 2 away and code 2 is 3 away,
        // so 7 is taken.
        int length, code, mask, expected;
    };
    const Case cases[] = {
        { 96, 0, 0, 2 },                    // 0.1 s
        { 192, 0, 0, 7 },                   // 0.2 s
        { 480, 0, 0, 1 },                   // 0.5 s
        { 960, 0, 0, 3 },                   // 1 s
        { 192, 0, (1 << 1) | (1 << 3), 3 }, // marcato, only long codes allowed: the nearer one
        { 192, 0, (1 << 1) | (1 << 2), 2 }, // the same class wins over a nearer other class
        { 960, 5, (1 << 2) | (1 << 7), 7 }, // long, only short codes allowed
        { 960, 4, (1 << 3) | (1 << 5), 3 }, // tie between 3 and 5: the lower
        { 960, 4, 1, 4 },                   // no bit 1..7: unchanged
    };
    for (const auto& c : cases)
    {
        auto s = at120();
        s.allowedArticulations.assign (partCount, 0);
        s.allowedArticulations[violins] = c.mask;
        const auto tracks = layoutExportTracks (onePart (violins, { coded (60, 0, c.length, c.code) }), {}, {}, s);
        ASSERT_EQ (tracks.size(), 1u);
        ASSERT_EQ (tracks[0].notes.size(), 1u);
        EXPECT_EQ (tracks[0].notes[0].articulation, c.expected) << c.length << " " << c.code << " " << c.mask;
    }
}

TEST (ExportLayout, KeyswitchNoteLookup)
{
    auto s = at120();
    // Columns start at 1, so column 1 reads 24. Column 4 holds 200, past the MIDI limit of 127,
    // and counts as none.
    setKeyswitches (s, violins, { 24, -1, 26, 200 });
    s.keyswitchNotes[3].resize (2);
    struct Case
    {
        int part, column, expected;
    };
    const Case cases[] = { { violins, 1, 24 }, { violins, 2, -1 }, { violins, 3, 26 },
                           { violins, 4, -1 }, { violins, 0, -1 }, { violins, 9, -1 },
                           { 3, 3, -1 },       { 60, 1, -1 },      { -1, 1, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (keyswitchNoteFor (c.part, c.column, s), c.expected) << c.part << " " << c.column;
    s.keyswitchNotes.clear();
    EXPECT_EQ (keyswitchNoteFor (violins, 1, s), -1);
}

TEST (ExportLayout, KeyswitchesLeadTheirNotes)
{
    auto s = at120();
    setKeyswitches (s, violins, { 24, 25, -1, 27 });
    // Legato, legato, staccato, a note with no keyswitch (pizzicato from its bar on), legato again.
    s.barStarts = { 0, 1920, 3840, 5760 };
    // Each pair is a bar counted from 0 and a technique from there on: 3 is pizzicato from bar 2,
    // at tick 3840, and 0 returns to the notes' own articulation from bar 3, at 5760.
    s.techniqueSpans.assign (partCount, {});
    s.techniqueSpans[violins] = { { 2, 3 }, { 3, 0 } };
    const NoteList notes = { coded (60, 4, 960, 3), coded (62, 1000, 960, 3), coded (64, 1960, 100, 2),
                             coded (65, 3840, 960, 3), coded (67, 5800, 960, 3) };
    const auto tracks = layoutExportTracks (onePart (violins, notes), {}, {}, s);
    ASSERT_EQ (tracks.size(), 1u);
    // A keyswitch starts 10 ticks early but not before 0, and ends at most one tick after its note
    // starts. For the note at 4 that is 0 to 5; for the one at 1960 it is 1950 to 1961, because
    // the distance of 10 plus 1 is below the length of 20.
    const NoteList expected = {
        coded (24, 0, 5, 0, 100), // at tick 4 with lead 10 and length 20: 0..5
        notes[0],
        notes[1],                     // same technique: no new keyswitch
        coded (27, 1950, 11, 0, 100), // lead 10: at most d + 1 = 11 ticks
        notes[2],
        notes[3],                     // pizzicato from bar 2 has no keyswitch
        coded (24, 5790, 11, 0, 100), // legato again after a note without one
        notes[4],
    };
    EXPECT_EQ (tracks[0].notes, expected);

    // The keyswitch length caps the note; the lead and length are at least 1.
    s.keyswitchLength = 4;
    s.techniqueSpans.clear();
    // The note starts at 1000: a lead of 10 gives 990, and the length of 4 is below the limit of
    // 11.
    EXPECT_EQ (layoutExportTracks (onePart (violins, { notes[1] }), {}, {}, s)[0].notes[0], coded (24, 990, 4, 0, 100));
    s.keyswitchLead = 0;
    s.keyswitchLength = 0;
    EXPECT_EQ (layoutExportTracks (onePart (violins, { notes[1] }), {}, {}, s)[0].notes[0], coded (24, 999, 1, 0, 100));
}

TEST (ExportLayout, LayerTracksUseTheStaccatoKeyswitch)
{
    auto s = at120();
    s.layer = true;
    setKeyswitches (s, violins, { 24, 25, -1, 27 });
    const auto tracks = layoutExportTracks (onePart (violins, { coded (60, 960, 960, 3) }), {}, {}, s);
    ASSERT_EQ (tracks.size(), 2u);
    ASSERT_TRUE (tracks[1].isLayer);
    ASSERT_EQ (tracks[1].notes.size(), 2u);
    // 27 is column 4, staccato, although the long note itself uses column 1. The layer note lasts
    // 115 ticks, about 0.12 s at 960 ticks a second.
    EXPECT_EQ (tracks[1].notes[0], coded (27, 950, 11, 0, 100));
    EXPECT_EQ (tracks[1].notes[1], coded (60, 960, 115, 2, 72));

    // Ready-made layer notes replace the computed ones.
    s.layerNotes.assign (partCount, {});
    s.layerNotes[violins] = { coded (70, 2000, 50, 2) };
    const auto given = layoutExportTracks (onePart (violins, { coded (60, 960, 960, 3) }), {}, {}, s);
    EXPECT_EQ (given[1].notes.back(), coded (70, 2000, 50, 2));
}

TEST (ExportLayout, RollsAndTremolos)
{
    auto s = at120();
    setKeyswitches (s, timpaniPart, { 10, 11, -1, -1, 14 });
    const auto timpani = [&] (int count, int velocity)
    {
        NoteList notes;
        for (int i = 0; i < count; ++i)
            notes.push_back (coded (45, 1000 + i * 100, 90, 1, velocity + i, timpaniPart));
        return layoutExportTracks (onePart (timpaniPart, notes), {}, {}, s).at (0).notes;
    };
    // Column 5, the roll, is used for the joined note. It runs to the end of the last stroke, 3 *
    // 100 + 90 = 390 ticks, and 81 is the mean velocity 81.5 without its fraction.
    EXPECT_EQ (timpani (4, 80),
               (NoteList{ coded (14, 990, 11, 0, 100, timpaniPart), coded (45, 1000, 390, 1, 81, timpaniPart) }));
    // Three strokes stay three; from velocity 108 on the strong stroke.
    EXPECT_EQ (timpani (3, 107),
               (NoteList{ coded (10, 990, 11, 0, 100, timpaniPart), coded (45, 1000, 90, 1, 107, timpaniPart),
                          coded (11, 1090, 11, 0, 100, timpaniPart), coded (45, 1100, 90, 1, 108, timpaniPart),
                          coded (45, 1200, 90, 1, 109, timpaniPart) }));

    // Repeated string notes become one tremolo only where the part has a tremolo keyswitch.
    NoteList repeated;
    for (int i = 0; i < 5; ++i)
        repeated.push_back (coded (67, i * 135, 120, 1, 90));
    setKeyswitches (s, violins, { -1, 25, -1, -1, -1, -1 });
    EXPECT_EQ (layoutExportTracks (onePart (violins, repeated), {}, {}, s)[0].notes.size(), 6u);
    setKeyswitches (s, violins, { -1, 25, -1, -1, -1, 29 });
    // The tremolo ends with the last note, 4 * 135 + 120 = 660. At tick 0 the keyswitch has no
    // room to come first and lasts one tick.
    EXPECT_EQ (layoutExportTracks (onePart (violins, repeated), {}, {}, s)[0].notes,
               (NoteList{ coded (29, 0, 1, 0, 100), coded (67, 0, 660, 1, 90) }));
}

TEST (ExportLayout, KeyswitchInsideTheRangeWarnsOnce)
{
    const std::string warning = "la keyswitch C3 cae dentro del registro que escribe P11 (la nota más grave es C3): "
                                "esa nota tocará la articulación equivocada";
    // 60 is the lowest note written and counts as inside the range; 59 lies just below it.
    for (const int keyswitch : { 60, 59 })
    {
        auto s = at120();
        // Both columns share the pitch and the notes change technique twice, yet the warning must
        // come once.
        setKeyswitches (s, violins, { keyswitch, keyswitch });
        const NoteList notes = { coded (60, 0, 960, 3), coded (64, 960, 960, 1), coded (62, 1920, 960, 3) };
        const auto tracks = layoutExportTracks (onePart (violins, notes), partNames(), {}, s);
        EXPECT_EQ (tracks[0].warnings,
                   keyswitch == 60 ? std::vector<std::string>{ warning } : std::vector<std::string>{});
    }
}

TEST (ExportLayout, LeadTimesMoveNotesAndControllersEarlier)
{
    auto s = at120();
    s.split = true;
    s.trackAdvanceMs.assign (trackCount, 0.0);
    s.trackAdvanceMs[violins] = 50.0;             // long: 48 ticks
    s.trackAdvanceMs[partCount + violins] = 25.0; // short: 24 ticks
    s.trackVolumes.assign (trackCount, -1);
    s.trackVolumes[partCount + violins] = 70;
    std::vector<ControllerList> controllers (partCount);
    controllers[violins] = { { 10, 11, 100, violins }, { 960, 1, 80, violins } };
    const NoteList notes = { coded (60, 20, 960, 3), coded (62, 960, 960, 3), coded (64, 100, 50, 2) };
    const auto tracks = layoutExportTracks (onePart (violins, notes), {}, controllers, s);
    ASSERT_EQ (tracks.size(), 2u);
    // 20 - 48 would be negative, so the first note starts at 0 with its full length kept. The
    // second moves from 960 to 912, so the two overlap by 48 ticks.
    EXPECT_EQ (tracks[0].notes, (NoteList{ coded (60, 0, 960, 3), coded (62, 912, 960, 3) }));
    EXPECT_EQ (tracks[0].controllers, (ControllerList{ { 0, 11, 100, violins }, { 912, 1, 80, violins } }));
    EXPECT_EQ (tracks[1].notes, (NoteList{ coded (64, 76, 50, 2) }));
    EXPECT_EQ (tracks[1].controllers,
               (ControllerList{ { 0, 7, 70, 0 }, { 0, 11, 100, violins }, { 936, 1, 80, violins } }));

    // Without the split the short notes still take the short track's lead time.
    s.split = false;
    const auto single = layoutExportTracks (onePart (violins, notes), {}, controllers, s);
    // Sorted by the moved starts, so the short note, now at 100 - 24 = 76, comes between the long
    // ones although it was listed last.
    EXPECT_EQ (single[0].notes, (NoteList{ coded (60, 0, 960, 3), coded (64, 76, 50, 2), coded (62, 912, 960, 3) }));
}

class BounceTracks : public cantabel::test::MessageLoopTest
{
};

TEST_F (BounceTracks, AlwaysLaidOutFromTheProject)
{
    CantabelProcessor p;
    p.melody.ppq = 480;
    p.tempo = 120;
    p.parts.assign (partCount, {});
    // Both notes are automatic (0): 960 ticks, one second, becomes 3, and 100 ticks, about 0.1 s,
    // becomes 2.
    p.parts[violins] = { coded (60, 0, 960, 0), coded (62, 960, 100, 0) };
    p.bounce.bounceSplit = true;
    p.bounce.bounceCapa = true;
    p.fullOrchestra = false;

    const auto tracks = buildBounceTracks (p);
    ASSERT_EQ (tracks.size(), 3u);
    const auto violinsName = partLabel (violins).toStdString();
    EXPECT_EQ (namesOf (tracks), (std::vector<std::string>{ violinsName + " (largo)", violinsName + " (corto)",
                                                            violinsName + " (capa)" }));
    EXPECT_EQ (tracks[0].notes[0].articulation, 3);
    EXPECT_EQ (tracks[1].notes[0].articulation, 2);
    EXPECT_EQ (p.parts[violins][0].articulation, 0); // the project's notes stay as they were

    // The tracks are built anew from the current settings, so with both off the same project gives
    // one track under the plain part name.
    p.bounce.bounceSplit = false;
    p.bounce.bounceCapa = false;
    EXPECT_EQ (namesOf (buildBounceTracks (p)), (std::vector<std::string>{ violinsName }));
}
