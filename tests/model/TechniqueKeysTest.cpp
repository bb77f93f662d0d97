/*
 * Checks how freely spelled technique names become indexes, how notes and pitch classes are named,
 * and how the keys of a part are written as one line of text. Part 8 is matched against five
 * percussion names of its own, the other parts tried here against eight articulation names. The
 * key text takes percussion notes from a map and the notes of other parts from the per-part lists,
 * where -1 marks a key with no note.
 */
#include "model/TechniqueKeys.h"

#include <gtest/gtest.h>

TEST (TechniqueKeys, NamesMatchedFromText)
{
    struct Case
    {
        int part;
        const char* name;
        int expected;
    };
    // An index of -1 means that nothing was recognised. When a name holds several known words,
    // precedence decides: "Sordino Legato" gives 4 and not the 0 of Legato. A word can also depend
    // on the part: "Roll" is 4 for part 8 and unknown for part 30.
    const Case cases[] = {
        { 0, "Trill half step", 7 },
        { 0, "Trill whole", 6 },
        { 0, "Trino menor", 7 },
        { 0, "Legato Slow", 0 },
        { 0, "Short Spiccato", 3 },
        { 0, "Stacc.", 3 },
        { 0, "Sus Vib", 1 },
        { 0, "Pizz-Bartok", 2 },
        { 0, "Harmonics", -1 },
        { 0, "", -1 },
        { 0, "Sordino Legato", 4 },
        { 0, "Marcato Long", 3 },
        { 0, "con_sordino", 4 },
        { 0, "Flutter tongue", 5 },
        // Case folds for A to Z only; accented letters are kept as written.
        { 0, "STACCATO", 3 },
        { 0, "PIZZ.", 2 },
        { 0, "Trémolo", -1 },
        { 0, "Trinó", 6 },
        { 30, "Roll", -1 },
        { 30, "Staccato", 3 },
        // The timpani.
        { 8, "Roll", 4 },
        { 8, "Tremolo", 4 },
        { 8, "Rim shot", 3 },
        { 8, "Accent", 1 },
        { 8, "Hits", 0 },
        { 8, "Golpe en el borde", 3 },
        { 8, "GOLPE-MUTEADO", 2 },
        { 8, "Apagado", 2 },
        { 8, "Golpe en el bórde", 0 },
        { 8, "Pizzicato", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (techniqueIndexForName (c.part, c.name), c.expected) << c.part << " " << c.name;

    // Each name has to lead back to its own index, so a new matching rule must not catch one of
    // these names for another index.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (articulationIndexForName (techniqueName (i)), i) << techniqueName (i);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ (techniqueIndexForName (8, percussionTechniqueName (t)), t) << t;
    // Old per-part articulation names.
    EXPECT_EQ (articulationIndexForName ("normal"), 1);
    EXPECT_EQ (articulationIndexForName ("vibrato"), 1);
    EXPECT_EQ (articulationIndexForName ("portamento"), 0);
    EXPECT_EQ (articulationIndexForName ("marcato"), 3);
}

TEST (TechniqueKeys, Defaults)
{
    EXPECT_STREQ (techniqueName (4), "Con Sordino");
    EXPECT_STREQ (techniqueName (7), "Trill Minor 2nd");
    // An index outside 0 to 7 falls back to "Long".
    EXPECT_STREQ (techniqueName (8), "Long");
    EXPECT_STREQ (techniqueName (-1), "Long");

    const auto timpani = defaultTechniqueKeys (8);
    // Fatal, because the next lines index into the vector.
    ASSERT_EQ (timpani.size(), 5u);
    EXPECT_EQ (timpani[0].name, "Golpe directo");
    EXPECT_EQ (timpani[4].name, "Redoble");
    for (int part : { 0, 16, 24, 35, 44 })
    {
        const auto keys = defaultTechniqueKeys (part);
        ASSERT_EQ (keys.size(), 8u) << part;
        EXPECT_EQ (keys[0].name, "Legato");
        EXPECT_EQ (keys[6].name, "Trill Major 2nd");
        for (const auto& k : keys)
            EXPECT_EQ (k.note, -1);
    }
    // One list per part, with the part number as index. A count of zero or less gives no lists.
    const auto lists = defaultTechniqueKeyLists (45);
    ASSERT_EQ (lists.size(), 45u);
    EXPECT_EQ (lists[8], timpani);
    EXPECT_TRUE (defaultTechniqueKeyLists (0).empty());
    EXPECT_TRUE (defaultTechniqueKeyLists (-3).empty());
}

TEST (TechniqueKeys, NoteNames)
{
    // The octave is note / 12 - 2: 60 gives 5 - 2, so C3, and 15 gives 1 - 2, so D#-1. Outside 0
    // to 127 the name is empty.
    const std::pair<int, const char*> names[] = {
        { 60, "C3" },   { 0, "C-2" }, { 127, "G8" }, { 11, "B-2" }, { 24, "C0" },
        { 15, "D#-1" }, { 36, "C1" }, { -1, "" },    { 128, "" },
    };
    for (const auto& [note, name] : names)
        EXPECT_EQ (noteName (note), name) << note;

    // Classes wrap in both directions, which % alone would not do for negatives: -1 counts as 11,
    // Si, and 130 as 10, Sib. Class 3 is spelled as a flat here, while noteName writes D#.
    const std::pair<int, const char*> classes[] = {
        { -1, "Si" }, { 13, "Do#" }, { 0, "Do" }, { 3, "Mib" }, { -12, "Do" }, { 130, "Sib" },
    };
    for (const auto& [n, name] : classes)
        EXPECT_EQ (pitchClassNameEs (n), name) << n;
}

TEST (TechniqueKeys, KeysText)
{
    const auto map = defaultPercussionMap();
    auto lists = defaultTechniqueKeyLists (45);
    // These are the only keys of part 0 with a note, and only they appear in its text. Every entry
    // ends in a space, the last one too.
    lists[0][0].note = 12;
    lists[0][3].note = 15;

    EXPECT_EQ (techniqueKeysText (map, lists, 24),
               "Golpe directo=C1 Golpe fuerte=D1 Golpe muteado=F1 Golpe en el borde=A1 Redoble=C2 ");
    EXPECT_EQ (techniqueKeysText (map, lists, 0), "Legato=C-1 Staccato=D#-1 ");
    EXPECT_EQ (techniqueKeysText (map, lists, 1), "");
    EXPECT_EQ (techniqueKeysText (map, lists, -1), "");
    EXPECT_EQ (techniqueKeysText (map, lists, 45), "");
    // Percussion parts come from the map even without a list.
    EXPECT_EQ (techniqueKeysText (map, {}, 35),
               "Golpe directo=F3 Golpe fuerte=A#3 Golpe muteado=C3 Golpe en el borde=G#3 Redoble=C#4 ");

    auto unset = map;
    // Row 1 of the map belongs to part 25. With its notes unset all five entries are still
    // written, each with D1, unlike the list parts, which leave such keys out.
    unset.notes[1] = { -1, -1, -1, -1, -1 };
    EXPECT_EQ (techniqueKeysText (unset, lists, 25),
               "Golpe directo=D1 Golpe fuerte=D1 Golpe muteado=D1 Golpe en el borde=D1 Redoble=D1 ");
}
