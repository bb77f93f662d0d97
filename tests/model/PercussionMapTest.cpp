/*
 * Exercises the table that gives each percussion instrument a note per technique, with 12 rows of
 * 5 entries where -1 means unset. Lookups run both ways, from technique to note and from note back
 * to technique, and a second table gives the note that sounds. The remaining tests cover repair of
 * bad rows, moving written notes from one map to another, and the stored text form.
 */
#include "model/PercussionMap.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using Row = std::array<int32_t, percussionTechniqueCount>;

// Changes one row and leaves the other rows at their defaults, so a result can be traced to that
// row.
PercussionMap withRow (int row, Row notes)
{
    auto map = defaultPercussionMap();
    map.notes[(size_t) row] = notes;
    return map;
}
} // namespace

TEST (PercussionMap, LookupEdgeCases)
{
    const auto def = defaultPercussionMap();
    const auto snareUnset = withRow (1, { -1, -1, -1, -1, -1 });
    const auto onlyPlain = withRow (1, { 50, -1, -1, -1, -1 });
    // Techniques 0 and 2 share note 40, which makes the way back from note to technique ambiguous.
    const auto shared = withRow (2, { 40, 44, 40, 47, -1 });

    struct Case
    {
        const char* what;
        int got, expected;
    };
    // Parts 24 to 35 correspond to rows 0 to 11, so part 25 is row 1. There note 41 is found as
    // technique 1, whose sound is 38. Parts 10 and 36 lie outside and keep their note, while an
    // unknown note on a percussion part falls back to the plain stroke.
    const Case cases[] = {
        // Unset entries fall back to the row's plain stroke, then to the default's.
        { "unset snare, plain", percussionNote (snareUnset, 1, 0), 38 },
        { "unset snare, muted", percussionNote (snareUnset, 1, 2), 38 },
        { "unset snare, roll", percussionNote (snareUnset, 1, 4), 38 },
        { "unset accent uses row plain", percussionNote (onlyPlain, 1, 1), 50 },
        { "row 12", percussionNote (def, 12, 0), 36 },
        { "row -1", percussionNote (def, -1, 0), 36 },
        { "technique 5", percussionNote (def, 0, 5), 36 },
        { "tam tam roll", percussionNote (def, 11, 4), 73 },
        { "shared note gives first technique", percussionTechniqueOf (shared, 2, 40), 0 },
        { "default snare 41 is accent", percussionTechniqueOf (def, 1, 41), 1 },
        { "unset techniques resolve to plain", percussionTechniqueOf (onlyPlain, 1, 50), 0 },
        { "unmapped note", percussionTechniqueOf (def, 1, 70), -1 },
        { "technique of row 12", percussionTechniqueOf (def, 12, 36), -1 },
        { "snare accent sounds 38", percussionSoundNote (def, 25, 41), 38 },
        { "non-percussion part keeps note", percussionSoundNote (def, 10, 41), 41 },
        { "part 36 keeps note", percussionSoundNote (def, 36, 41), 41 },
        { "unmapped note sounds plain stroke", percussionSoundNote (def, 24, 99), 36 },
        { "tam tam roll sounds 68", percussionSoundNote (def, 35, 73), 68 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;
}

TEST (PercussionMap, RepairRows)
{
    struct Case
    {
        const char* what;
        Row in, expected;
    };
    // Entries are handled from left to right. A note out of range first takes its default, then a
    // note already used in the row moves up until it finds a free one, going from 127 to 0. In
    // 127, 127, 127, 0, 0 the fourth entry finds 0 and 1 taken and becomes 2, and the last becomes
    // 3.
    const Case cases[] = {
        { "repeats move up, 200 takes the default", { 36, 36, 36, 200, -1 }, { 36, 37, 38, 45, -1 } },
        { "wrap at 127", { 127, 127, -1, -1, -1 }, { 127, 0, -1, -1, -1 } },
        { "wrap past taken notes", { 127, 127, 127, 0, 0 }, { 127, 0, 1, 2, 3 } },
        { "negative other than -1", { -5, 36, -1, -1, 128 }, { 36, 37, -1, -1, 48 } },
        { "unset never marks", { -1, -1, 36, 36, -1 }, { -1, -1, 36, 37, -1 } },
    };
    for (const auto& c : cases)
    {
        const auto repaired = repairPercussionMap (withRow (0, c.in));
        EXPECT_EQ (repaired.notes[0], c.expected) << c.what;
        EXPECT_EQ (repaired.notes[1], defaultPercussionMap().notes[1]) << c.what;
    }
    EXPECT_FALSE (percussionMapInRange (withRow (0, { 36, 36, 36, 200, -1 })));
    // The range check accepts repeated notes and -1. Only values outside the range make it fail,
    // so it does not tell whether a repair would change the row.
    EXPECT_TRUE (percussionMapInRange (withRow (0, { 36, 36, 36, 45, -1 })));
}

TEST (PercussionMap, RemapMovesOnlyMappedPercussionNotes)
{
    const auto oldMap = defaultPercussionMap();
    auto newMap = oldMap;
    // Moves the accent of row 1 from its default 41 to 60, the one difference between the two
    // maps.
    newMap.notes[1][1] = 60;

    std::vector<NoteList> parts (45);
    // Note 41 is looked up in the old map and rewritten from the new one. Note 70 has no technique
    // in the old map and must stay, and 38 has the same value in both.
    parts[25] = { Note{ 41 }, Note{ 70 }, Note{ 38 } };
    parts[10] = { Note{ 41 } };
    remapPercussionNotes (parts, oldMap, newMap);
    EXPECT_EQ (parts[25][0].pitch, 60);
    EXPECT_EQ (parts[25][1].pitch, 70);
    EXPECT_EQ (parts[25][2].pitch, 38);
    EXPECT_EQ (parts[10][0].pitch, 41);

    // The list ends at part 25, short of the last percussion part, so the remapping has to respect
    // the size of the list.
    std::vector<NoteList> shortList (26);
    shortList[25] = { Note{ 41 } };
    remapPercussionNotes (shortList, oldMap, newMap);
    EXPECT_EQ (shortList[25][0].pitch, 60);
}

TEST (PercussionMap, NamesAndStoredText)
{
    EXPECT_STREQ (percussionInstrumentName (0), "Bass Drum");
    EXPECT_STREQ (percussionInstrumentName (4), "hi-hat cerrado");
    EXPECT_STREQ (percussionInstrumentName (11), "Tam Tam");
    EXPECT_STREQ (percussionInstrumentName (12), "Percusion");
    EXPECT_STREQ (percussionTechniqueName (3), "Golpe en el borde");
    EXPECT_STREQ (percussionTechniqueName (-1), "Percusion");

    const auto text = percussionMapText (defaultPercussionMap());
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the text begins this way.
    EXPECT_EQ (text.rfind ("Bass Drum/Golpe directo=36,Bass Drum/Golpe fuerte=38,", 0), 0u);
    EXPECT_NE (text.find (",hi-hat cerrado/Golpe en el borde=37,"), std::string::npos);
    // The expected ending is 19 characters long, its comma included.
    EXPECT_EQ (text.substr (text.size() - 19), ",Tam Tam/Redoble=73");
    EXPECT_EQ (juce::StringArray::fromTokens (text, ",", "").size(), 60);

    PercussionMap read;
    ASSERT_TRUE (parsePercussionMapText (text, read));
    EXPECT_EQ (read, defaultPercussionMap());

    // A row left unset must come back as -1 and not be filled with defaults, or saving and loading
    // would change the map.
    auto unset = defaultPercussionMap();
    unset.notes[3] = { -1, -1, -1, -1, -1 };
    ASSERT_TRUE (parsePercussionMapText (percussionMapText (unset), read));
    EXPECT_EQ (read, unset);
}

TEST (PercussionMap, ParseStoredTextRules)
{
    const juce::String good (percussionMapText (defaultPercussionMap()));
    PercussionMap out;

    // Blanks around names and number are trimmed; out-of-range notes are repaired.
    auto spaced = good.replace ("Bass Drum/Golpe directo=36", " Bass Drum / Golpe directo = 36 ")
                      .replace ("Bass Drum/Golpe fuerte=38", "Bass Drum/Golpe fuerte=36")
                      .replace ("Snare/Golpe directo=38", "Snare/Golpe directo=99999999999");
    // The second stroke repeats 36 and moves to 37. The snare's number does not fit in 32 bits, so
    // it must count as out of range and give the default 38, not a wrapped value.
    ASSERT_TRUE (parsePercussionMapText (spaced, out));
    EXPECT_EQ (out.notes[0][0], 36);
    EXPECT_EQ (out.notes[0][1], 37);
    EXPECT_EQ (out.notes[1][0], 38);

    // Differs from the default map, so writing even part of a refused text into the output would
    // show.
    const auto sentinel = withRow (5, { 1, 2, 3, 4, 5 });
    // The text must hold exactly the expected entries, so one too many or one too few is refused.
    // Names are case-sensitive, and each entry needs its slash, its equals sign and a whole
    // number.
    const juce::String refused[] = {
        "",
        good + ",",
        good.fromFirstOccurrenceOf (",", false, false),
        good.replace ("Snare/", "snare/"),
        good.replace ("Redoble=73", "Redoble=7x"),
        good.replace ("Redoble=73", "Redoble="),
        good.replace ("Tom1/Golpe fuerte=45", "Tom1 Golpe fuerte=45"),
        good.replace ("Tom1/Golpe fuerte=45", "Tom1/Golpe fuerte 45"),
    };
    for (const auto& text : refused)
    {
        // Set again for each text, so one that changed the output cannot affect the check of the
        // next.
        out = sentinel;
        EXPECT_FALSE (parsePercussionMapText (text, out)) << text.substring (0, 60);
        EXPECT_EQ (out, sentinel);
    }
}

TEST (PercussionMap, SoundTable)
{
    const auto sounds = percussionSoundTable();
    EXPECT_EQ (sounds.notes[0], (Row{ 36, 37, 36, 36, 37 }));
    EXPECT_EQ (sounds.notes[4], (Row{ 62, 63, 64, 65, 53 }));
    EXPECT_EQ (sounds.notes[11], (Row{ 67, 68, 69, 69, 68 }));
    // Every default entry sounds its own technique's built-in note.
    const auto def = defaultPercussionMap();
    // The lookup goes from note to technique to sound, with 24 + row as the part number. In row 1,
    // note 41 leads to technique 1 and sounds 38.
    for (int row = 0; row < 12; ++row)
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ (percussionSoundNote (def, 24 + row, def.notes[(size_t) row][(size_t) t]),
                       sounds.notes[(size_t) row][(size_t) t])
                << row << "/" << t;
}
