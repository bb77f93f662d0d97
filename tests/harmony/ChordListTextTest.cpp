/*
 * Checks the chord list text in both directions: parseChordList turns semicolon-separated pieces
 * of five comma-separated numbers into chords, and chordListText writes them back. The first test
 * feeds in literal text and looks at what is read, dropped or brought into range. The second
 * builds chords in memory and compares them after a write and a read.
 */
#include "harmony/ChordListText.h"

#include <gtest/gtest.h>

TEST (ChordListText, ReadsTheFiveFields)
{
    // The fourth number packs the kind above four flag bits: 66 is 4 * 16 + 2, so kind 4 with the
    // seventh alone.
    const auto one = parseChordList ("0,1920,0,66,-1");
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].root, 0);
    EXPECT_EQ (one[0].length, 1920);
    EXPECT_EQ (one[0].kind, 4);
    EXPECT_TRUE (one[0].seventh);
    EXPECT_FALSE (one[0].minor);
    EXPECT_FALSE (one[0].dominant);
    EXPECT_FALSE (one[0].planned);

    EXPECT_TRUE (parseChordList ("0,0,0,0,-1").empty());
    EXPECT_TRUE (parseChordList ("0,960,0,0").empty());
    EXPECT_TRUE (parseChordList ("0,960,0,0,1,2").empty());
    EXPECT_TRUE (parseChordList ("").empty());

    // The root wraps by octave, 14 to 2, but the pedal is clamped to -1..11, so 20 becomes 11 and
    // not 8.
    const auto folded = parseChordList ("-5,960,14,0,20");
    ASSERT_EQ (folded.size(), 1u);
    EXPECT_EQ (folded[0].start, 0);
    EXPECT_EQ (folded[0].root, 2);
    EXPECT_EQ (folded[0].pedal, 11);
    EXPECT_EQ (parseChordList ("0,960,-1,0,-9")[0].root, 11);
    EXPECT_EQ (parseChordList ("0,960,-1,0,-9")[0].pedal, -1);

    // Empty and malformed pieces are skipped one by one; numbers read as atoi reads them.
    const auto mixed = parseChordList (";0,480,2,1,-1;;x;  960 ,480x,7,8,3;99999999999999,480,0,0,-1");
    ASSERT_EQ (mixed.size(), 3u);
    EXPECT_TRUE (mixed[0].minor);
    EXPECT_EQ (mixed[1].start, 960);
    EXPECT_EQ (mixed[1].length, 480);
    EXPECT_TRUE (mixed[1].planned);
    EXPECT_EQ (mixed[1].pedal, 3);
    EXPECT_EQ (mixed[2].start, 2147483647);
}

TEST (ChordListText, WrittenChordsReadBack)
{
    ChordList chords;
    for (int kind = 0; kind <= 5; ++kind)
    {
        Chord c;
        c.start = kind * 480;
        c.length = 480 + kind;
        c.root = (kind * 7) % 12;
        c.minor = kind % 2 == 1;
        c.seventh = kind % 3 == 0;
        c.dominant = kind == 2;
        c.planned = kind > 3;
        c.kind = kind;
        c.pedal = kind - 1;
        chords.push_back (c);
    }
    EXPECT_EQ (chordListText ({}), "");
    // 72 is 4 * 16 + 8: kind 4 with only the planned bit.
    EXPECT_EQ (chordListText ({ chords[4] }), "1920,484,4,72,3");
    EXPECT_EQ (parseChordList (chordListText (chords)), chords);

    // Fields the text does not hold come back as defaults.
    auto voiced = chords[0];
    voiced.thirdInBass = true;
    voiced.applied = true;
    voiced.fifthInterval = 6;
    voiced.seventhInterval = 9;
    voiced.bass = 4;
    voiced.augmentedSixth = 2;
    EXPECT_EQ (parseChordList (chordListText ({ voiced })), ChordList{ chords[0] });
}
