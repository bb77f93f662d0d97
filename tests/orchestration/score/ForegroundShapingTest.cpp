#include "orchestration/score/ForegroundShaping.h"

#include <gtest/gtest.h>

namespace
{
Note note (int pitch, int start, int part)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.length = 100;
    n.part = part;
    return n;
}

// Melody of five notes in bar 0 and four in bar 1 (bars of 1920 ticks).
std::vector<NoteList> piece()
{
    std::vector<NoteList> parts (45);
    for (int i = 0; i < 5; ++i)
        parts[16].push_back (note (60 + i, i * 300, 16));
    for (int i = 0; i < 4; ++i)
        parts[16].push_back (note (70 + i, 1920 + i * 400, 16));
    return parts;
}
} // namespace

TEST (ForegroundShaping, DoublingsNeedSixtyPercentOfTheBar)
{
    auto parts = piece();
    // Part 0 doubles three of five in bar 0 (one an octave down, one 60 ticks late).
    parts[0] = { note (60, 0, 0), note (49, 300, 0), note (62, 660, 0), note (90, 1000, 0) };
    // Part 1 doubles two of four in bar 1; one onset 61 ticks late does not count.
    parts[1] = { note (70, 1920, 1), note (71, 2320, 1), note (72, 2781, 1) };
    parts[24] = parts[16];

    const std::vector<int32_t> bars = { 0, 1920 };
    const auto bits = foregroundWindows (parts, bars, 480);
    EXPECT_TRUE (bits[0][0]);
    EXPECT_FALSE (bits[0][1]);
    EXPECT_FALSE (bits[1][1]);
    EXPECT_FALSE (bits[24][0]);
    EXPECT_FALSE (bits[16][0]);

    const auto without = withoutMelodyDoublings (parts, bars, 480);
    EXPECT_TRUE (without[16].empty());
    EXPECT_TRUE (without[0].empty());
    EXPECT_EQ (without[1], parts[1]);
    EXPECT_EQ (without[24], parts[24]);

    // No bar starts: everything comes back, the melody too.
    EXPECT_EQ (withoutMelodyDoublings (parts, {}, 480), parts);
    const std::vector<NoteList> few (16);
    EXPECT_EQ (foregroundWindows (few, bars, 480), ForegroundBits (16, std::vector<bool> (2, false)));
}
