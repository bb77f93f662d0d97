/*
 * Pins down how chords are reduced to a single line and how the end of a note list is computed.
 * The inputs are built with a small helper, so each case spells out just what it depends on.
 */
#include "model/NoteLine.h"

#include <gtest/gtest.h>

namespace
{
Note at (int start, int pitch, int length = 100, int velocity = 90)
{
    Note n;
    n.start = start;
    n.pitch = pitch;
    n.length = length;
    n.velocity = velocity;
    return n;
}
} // namespace

TEST (NoteLine, TopNoteLineKeepsTheHighestNoteOfEachStart)
{
    struct Case
    {
        const char* what;
        NoteList in;
        std::vector<std::pair<int, int>> startAndPitch;
    };
    // Input need not be sorted, yet the line comes out in order of start.
    const Case cases[] = {
        { "empty", {}, {} },
        { "chord", { at (0, 60), at (0, 67), at (0, 64), at (480, 62) }, { { 0, 67 }, { 480, 62 } } },
        { "out of order",
          { at (960, 50), at (0, 55), at (480, 70), at (0, 58) },
          { { 0, 58 }, { 480, 70 }, { 960, 50 } } },
        { "unison keeps the first", { at (0, 60, 100, 10), at (0, 60, 100, 99) }, { { 0, 60 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto line = topNoteLine (c.in);
        ASSERT_EQ (line.size(), c.startAndPitch.size());
        for (size_t i = 0; i < line.size(); ++i)
        {
            EXPECT_EQ (line[i].start, c.startAndPitch[i].first);
            EXPECT_EQ (line[i].pitch, c.startAndPitch[i].second);
        }
    }
    // Start and pitch are the same for both notes of a unison, so only the velocity shows which
    // one was kept.
    EXPECT_EQ (topNoteLine ({ at (0, 60, 100, 10), at (0, 60, 100, 99) }).front().velocity, 10);
}

TEST (NoteLine, NotesEndIsTheLatestEndWithoutOverflow)
{
    EXPECT_EQ (notesEnd ({}), 0);
    EXPECT_EQ (notesEnd ({ at (0, 60, 2000), at (1000, 60, 100) }), 2000);
    // The sum of start and length has to be formed in 64 bits, as it is far beyond what 32 bits
    // hold.
    EXPECT_EQ (notesEnd ({ at (INT32_MAX, 60, INT32_MAX) }), 2 * (int64_t) INT32_MAX);
}
