/*
 * Pins down the chord text for chords that may need more than five numbers. A plain chord is one
 * comma-separated piece; an x piece with colon-separated numbers adds intervals, bass and flags to
 * the chord just before it. The tests cover exact output, equality after a write and a read,
 * pieces that are dropped, and numbers pulled into range.
 */
#include "harmony/ChordText.h"

#include <gtest/gtest.h>

TEST (ChordText, EmptyListIsEmptyText)
{
    EXPECT_EQ (chordListText ({}), "");
    EXPECT_TRUE (parseChordList ("").empty());
}

TEST (ChordText, PlainChordsUseTheFiveFieldForm)
{
    Chord c = initChord();
    c.start = 960;
    c.length = 1920;
    c.root = 7;
    c.minor = true;
    c.seventh = true;
    c.planned = true;
    c.kind = 3;
    c.pedal = 2;
    // 59 is 3 * 16 + 8 + 2 + 1: kind 3, planned, seventh and minor. The semicolon only separates,
    // with none at the end, and an untouched initChord() is written with length 480 and pedal -1.
    EXPECT_EQ (chordListText ({ c, initChord() }), "960,1920,7,59,2;0,480,0,0,-1");
}

TEST (ChordText, EveryFieldRoundTrips)
{
    ChordList chords;
    for (int kind = 0; kind <= 5; ++kind)
    {
        Chord c = initChord();
        c.start = kind * 480;
        c.length = 480;
        c.root = (kind * 5) % 12;
        c.minor = kind % 2 == 0;
        c.seventh = kind % 3 == 0;
        c.dominant = kind == 1;
        c.planned = kind == 4;
        c.kind = kind;
        c.pedal = kind == 2 ? 7 : -1;
        chords.push_back (c);
    }
    // These two chords set fields the five numbers cannot carry, so the comparison holds only if
    // the extension is both written and read. Their length stays at the 480 from initChord().
    Chord german = initChord();
    german.start = 4000;
    german.root = 8;
    german.seventh = true;
    german.seventhInterval = 10;
    german.bass = 8;
    german.augmentedSixth = 3;
    german.applied = true;
    german.thirdInBass = true;
    Chord italian = german;
    italian.start = 5000;
    italian.fifthInterval = 4;
    italian.augmentedSixth = 1;
    chords.push_back (german);
    chords.push_back (italian);
    EXPECT_EQ (parseChordList (chordListText (chords)), chords);
}

TEST (ChordText, ExtensionPieceIsSkippedByTheFiveFieldRule)
{
    // A reader that keeps only five-field pieces sees the plain chords.
    const auto text = std::string ("0,960,0,0,-1;x0:6:9:-1:0;960,960,7,4,-1");
    const auto chords = parseChordList (text);
    ASSERT_EQ (chords.size(), 2u);
    EXPECT_EQ (chords[0].fifthInterval, 6);
    EXPECT_EQ (chords[0].seventhInterval, 9);
    // 7 is the default fifth: the extension changes one chord and does not carry over to the next.
    EXPECT_EQ (chords[1].fifthInterval, 7);
    // An extension after a dropped chord applies to nothing.
    const auto orphan = parseChordList ("0,0,0,0,-1;x0:6:9:-1:0;0,480,2,0,-1");
    ASSERT_EQ (orphan.size(), 1u);
    EXPECT_EQ (orphan[0].fifthInterval, 7);
}

TEST (ChordText, MalformedAndOutOfRangeInput)
{
    struct Case
    {
        const char* text;
        size_t count;
    };
    const Case cases[] = {
        { "0,0,0,0,-1", 0 },       // zero length
        { "0,-5,0,0,-1", 0 },      // negative length
        { "0,1920,0,66", 0 },      // four fields
        { "0,1920,0,66,-1,3", 0 }, // six fields
        { ";;", 0 },               // empty pieces
        { "a,b,c,d,e", 0 },        // no digits: length 0
        { "0,1920,0,66,-1;;1,2,3", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseChordList (c.text).size(), c.count) << c.text;

    const auto kind4 = parseChordList ("0,1920,0,66,-1");
    ASSERT_EQ (kind4.size(), 1u);
    EXPECT_EQ (kind4[0].kind, 4);
    EXPECT_TRUE (kind4[0].seventh);
    EXPECT_FALSE (kind4[0].minor);

    const auto folded = parseChordList ("-5,960,14,0,20");
    ASSERT_EQ (folded.size(), 1u);
    EXPECT_EQ (folded[0].start, 0);
    EXPECT_EQ (folded[0].root, 2);
    EXPECT_EQ (folded[0].pedal, 11);
    EXPECT_EQ (parseChordList ("0,960,-1,0,-7")[0].root, 11);
    EXPECT_EQ (parseChordList ("0,960,-1,0,-7")[0].pedal, -1);
}

TEST (ChordText, NumbersSaturateAndKindAndEndStayInRange)
{
    // A start at the end of the tick range leaves no room for a length.
    EXPECT_TRUE (parseChordList ("99999999999999,960,0,0,-1").empty());
    // The chord's end is capped at the largest int, so the length shrinks to 2147483647 -
    // 2147483000 = 647. The packed number saturates, and the kind taken from it is then limited to
    // 5.
    const auto huge = parseChordList ("2147483000,99999999999,0,999999999999,-1");
    ASSERT_EQ (huge.size(), 1u);
    EXPECT_EQ (huge[0].start, 2147483000);
    EXPECT_EQ (huge[0].length, 647);
    EXPECT_EQ (huge[0].kind, 5);
    // -16 holds kind -1 and no flags, and the kind is raised to 0.
    EXPECT_EQ (parseChordList ("0,480,0,-16,-1")[0].kind, 0);
    // x3 is 1 + 2 and sets both flags; the other four numbers are cut to 11, 11, 11 and 3.
    const auto ext = parseChordList ("0,480,0,0,-1;x3:99:99:99:99");
    EXPECT_EQ (ext[0].fifthInterval, 11);
    EXPECT_EQ (ext[0].seventhInterval, 11);
    EXPECT_EQ (ext[0].bass, 11);
    EXPECT_EQ (ext[0].augmentedSixth, 3);
    EXPECT_TRUE (ext[0].thirdInBass && ext[0].applied);
}
